#include "engine/sys/in_order.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace quillane {
namespace {

// Items are taken a few at a time, and threads are woken only when they
// have a few to take: work that is short for each item (a small page) then
// costs a lock a few times an item, not a sleep and a wake-up.
constexpr std::size_t kItemsATake = 16;

class InOrderRun {
 public:
  InOrderRun(std::size_t count, std::size_t window, std::size_t caller, const InOrderSteps& steps)
      : count_(count), window_(window), caller_(caller), steps_(steps), made_(window),
        failures_(window) {}

  // A pool thread's share: items while any are left, a few at a time.
  void Help(std::size_t worker) {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++helpers_waiting_;
      room_.wait(lock, [this] { return stopping_ || next_ >= count_ || Room() >= Wanted(); });
      --helpers_waiting_;
      if (stopping_ || next_ >= count_) return;
      MakeNext(lock, worker);
    }
  }

  void HandOnAll() {
    for (std::size_t index = 0; index < count_; ++index) {
      const std::size_t slot = index % window_;
      std::unique_lock lock(mutex_);
      if (next_ == index) MakeNext(lock, caller_);
      if (made_[slot] == 0) {
        caller_waiting_ = true;
        made_cv_.wait(lock, [&] { return made_[slot] != 0; });
        caller_waiting_ = false;
      }
      made_[slot] = 0;
      const std::exception_ptr failure = std::exchange(failures_[slot], nullptr);
      lock.unlock();
      if (failure) std::rethrow_exception(failure);
      const bool go_on = steps_.hand_on(index, slot);
      lock.lock();
      ++handed_;
      const bool wake = helpers_waiting_ > 0 && next_ < count_ && Room() >= Wanted();
      lock.unlock();
      if (wake) room_.notify_one();
      if (!go_on) return;
    }
  }

  void Stop() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    room_.notify_all();
  }

 private:
  // With the lock held: how many items may be taken now, and how many a
  // thread waits for.
  std::size_t Room() const { return std::min(handed_ + window_, count_) - next_; }
  std::size_t Wanted() const { return std::min(kItemsATake, count_ - next_); }

  // With the lock held: takes the next few items, and makes them without
  // the lock, each handed on as soon as it is made.
  void MakeNext(std::unique_lock<std::mutex>& lock, std::size_t worker) {
    const std::size_t first = next_, end = next_ + std::min(Room(), kItemsATake);
    next_ = end;
    for (std::size_t index = first; index < end; ++index) Take(index);
    lock.unlock();
    for (std::size_t index = first; index < end; ++index) {
      const std::size_t slot = index % window_;
      if (!failures_[slot]) Make(index, slot, worker);
      lock.lock();
      made_[slot] = 1;
      const bool wake = index == handed_ && caller_waiting_;
      lock.unlock();
      if (wake) made_cv_.notify_one();
    }
    lock.lock();
  }

  void Take(std::size_t index) {
    try {
      steps_.take(index, index % window_);
    } catch (...) {
      failures_[index % window_] = std::current_exception();
    }
  }

  void Make(std::size_t index, std::size_t slot, std::size_t worker) {
    try {
      steps_.make(index, slot, worker);
    } catch (...) {
      failures_[slot] = std::current_exception();
    }
  }

  const std::size_t count_, window_, caller_;
  const InOrderSteps& steps_;
  std::mutex mutex_;
  std::condition_variable room_, made_cv_;
  std::size_t next_ = 0;    // the next item to take
  std::size_t handed_ = 0;  // how many were handed on
  std::size_t helpers_waiting_ = 0;
  bool caller_waiting_ = false;
  bool stopping_ = false;
  std::vector<char> made_;  // by slot
  std::vector<std::exception_ptr> failures_;
};

}  // namespace

void RunInOrder(WorkerPool& pool, std::size_t threads, std::size_t count, std::size_t window,
                const InOrderSteps& steps) {
  InOrderRun run(count, std::max(window, (threads + 1) * kItemsATake), threads, steps);
  // However the hand-on ends, the threads stop before what they use goes.
  struct Ending {
    WorkerPool& pool;
    InOrderRun& run;
    ~Ending() {
      run.Stop();
      pool.Wait();
    }
  } ending{pool, run};
  // A call the pool leaves to the caller (it has no thread of its own, or
  // the work is done) has nothing to do: the caller's share is its hand-on.
  const std::thread::id caller = std::this_thread::get_id();
  pool.Start(threads, [&run, caller](std::size_t worker) {
    if (std::this_thread::get_id() != caller) run.Help(worker);
  });
  run.HandOnAll();
}

}  // namespace quillane
