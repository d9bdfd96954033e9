#include "engine/sys/in_order.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace quillane {
namespace {

// Items are taken a few at a time (up to this many, as the window leaves
// room for each thread), and threads are woken only when they have a few
// to take: work that is short for each item (a small page) then
// costs a lock a few times an item, not a sleep and a wake-up.
constexpr std::size_t kItemsATake = 16;

// Who waits is kept in atomics beside the lock, so that the caller takes
// the lock only to wait (or to make an item no thread took) and a thread
// only to take items: a flag set is
// seen by whoever then checks the other's (all sequentially consistent).
class InOrderRun {
 public:
  InOrderRun(std::size_t count, std::size_t window, std::size_t caller, const InOrderSteps& steps)
      : count_(count), window_(window), caller_(caller),
        take_(std::clamp<std::size_t>(window / (caller + 1), 1, kItemsATake)), steps_(steps),
        made_(window), failures_(window) {}

  // A pool thread's share: items while any are left, a few at a time.
  void Help(std::size_t worker) {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++helpers_waiting_;
      room_.wait(lock, [this] {
        waking_ = false;
        return stopping_ || next_ >= count_ || Room() >= Wanted();
      });
      --helpers_waiting_;
      if (stopping_ || next_ >= count_) return;
      MakeNext(lock, worker, take_);
    }
  }

  void HandOnAll() {
    for (std::size_t index = 0; index < count_; ++index) {
      const std::size_t slot = index % window_;
      if (made_[slot] == 0) WaitFor(index);
      made_[slot] = 0;
      const std::exception_ptr failure = std::exchange(failures_[slot], nullptr);
      if (failure) std::rethrow_exception(failure);
      const bool go_on = steps_.hand_on(index, slot);
      ++handed_;
      // The caller wakes a thread only once half the window is free (or
      // all that is left): the threads wake one another for the rest, so
      // the wake-ups, each a system call, are not on the caller's time.
      if (helpers_waiting_ > 0 && !waking_ && Room() >= std::min(window_ / 2, count_ - next_)) {
        waking_ = true;
        // Through the lock: a thread that counted itself waiting is then
        // in its wait, or sees the room.
        { const std::lock_guard lock(mutex_); }
        room_.notify_one();
      }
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
  // How many items may be taken now, and how many a thread waits for (as
  // the caller sees them without the lock, no more than there are).
  std::size_t Room() const { return std::min(handed_ + window_, count_) - next_; }
  std::size_t Wanted() const { return std::min(take_, count_ - next_); }

  // The caller's wait for the item `index`, which it makes when no thread
  // took it.
  void WaitFor(std::size_t index) {
    const std::size_t slot = index % window_;
    std::unique_lock lock(mutex_);
    // Only that item: the caller has it to hand on, and the stop to see.
    if (next_ == index) MakeNext(lock, caller_, 1);
    caller_waits_for_ = index;
    made_cv_.wait(lock, [&] { return made_[slot] != 0; });
    caller_waits_for_ = kNone;
  }

  // With the lock held: takes the next few items (at most `most`), and makes them without
  // the lock, each handed on as soon as it is made. One thread woken at a
  // time: the next once this one took its items, when there is room for more.
  void MakeNext(std::unique_lock<std::mutex>& lock, std::size_t worker, std::size_t most) {
    const std::size_t first = next_, end = next_ + std::min(Room(), most);
    next_ = end;
    for (std::size_t index = first; index < end; ++index) Take(index);
    const bool wake_another = helpers_waiting_ > 0 && !waking_ && next_ < count_ && Room() >= Wanted();
    if (wake_another) waking_ = true;
    lock.unlock();
    if (wake_another) room_.notify_one();
    for (std::size_t index = first; index < end; ++index) {
      const std::size_t slot = index % window_;
      // Once the hand-on stopped, the items left are never handed on.
      if (!failures_[slot] && !stopping_) Make(index, slot, worker);
      made_[slot] = 1;
      if (caller_waits_for_ == index) {
        { const std::lock_guard wake(mutex_); }
        made_cv_.notify_one();
      }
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
  const std::size_t take_;  // items a thread takes at a time, a share of the window
  const InOrderSteps& steps_;
  std::mutex mutex_;
  std::condition_variable room_, made_cv_;
  std::atomic<std::size_t> next_ = 0;    // the next item to take; set under the lock
  std::atomic<std::size_t> handed_ = 0;  // how many were handed on
  std::atomic<std::size_t> helpers_waiting_ = 0;
  std::atomic<bool> waking_ = false;  // a thread was woken and has not looked yet
  static constexpr std::size_t kNone = SIZE_MAX;
  std::atomic<std::size_t> caller_waits_for_ = kNone;
  std::atomic<bool> stopping_ = false;  // set under the lock
  std::vector<std::atomic<char>> made_;  // by slot
  std::vector<std::exception_ptr> failures_;
};

}  // namespace

void RunInOrder(WorkerPool& pool, std::size_t threads, std::size_t count, std::size_t window,
                const InOrderSteps& steps) {
  InOrderRun run(count, std::max<std::size_t>(window, 1), threads, steps);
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
