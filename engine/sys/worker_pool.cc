#include "engine/sys/worker_pool.h"

#include <algorithm>
#include <system_error>

namespace quillane {

// Room for every thread at once, so that starting one can fail only for
// want of a thread, never half way through growing the list.
WorkerPool::WorkerPool(std::size_t threads) : threads_(std::max<std::size_t>(1, threads)) {
  helpers_.reserve(threads_);
}

WorkerPool::~WorkerPool() {
  Wait();
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  posted_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

void WorkerPool::Run(std::size_t count, const Work& work) {
  Post(count, work);
  Wait();
}

void WorkerPool::Start(std::size_t count, Work work) {
  Post(count, std::move(work));
  if (helpers_.empty()) Wait();
}

// The caller takes calls too while any are left (all of them, in a pool
// without threads).
void WorkerPool::Wait() {
  std::unique_lock lock(mutex_);
  while (next_ < count_) TakeOne(lock);
  finished_.wait(lock, [this] { return next_ >= count_ && busy_ == 0; });
}

// Waits for the work before to be done, then posts this one, starting the
// threads it can use that are not there yet.
void WorkerPool::Post(std::size_t count, Work work) {
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [this] { return next_ >= count_ && busy_ == 0; });
  work_ = std::move(work);
  count_ = count;
  next_ = 0;
  const std::size_t wanted = std::min(threads_, count);
  while (!no_more_helpers_ && helpers_.size() < wanted) {
    try {
      helpers_.emplace_back([this] { Serve(); });
    } catch (const std::system_error&) {
      no_more_helpers_ = true;  // the ones there (or the caller) do it all
    }
  }
  lock.unlock();
  posted_.notify_all();
}

void WorkerPool::Serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    posted_.wait(lock, [this] { return stopping_ || next_ < count_; });
    if (next_ >= count_) return;
    TakeOne(lock);
  }
}

// With the lock held: takes the next call and makes it without the lock.
// The work is not replaced while a call is under way.
void WorkerPool::TakeOne(std::unique_lock<std::mutex>& lock) {
  const std::size_t index = next_++;
  ++busy_;
  lock.unlock();
  work_(index);
  lock.lock();
  if (--busy_ == 0 && next_ >= count_) finished_.notify_all();
}

}  // namespace quillane
