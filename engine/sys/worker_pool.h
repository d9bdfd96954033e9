// A few dozen threads kept for a whole run, for the group steps that wait on
// the disk side by side (flushes, removals), so that threads are started
// once per run rather than once per step.
//
// A pool runs one piece of work at a time over the indices below a count:
// either with the calling thread (Run), or on its own threads while the
// caller goes on (Start, then Wait). Threads are started as they are first
// needed; where none can be started (a task limit), the calling thread does
// the work itself, so a pool never fails for want of a thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quillane {

class WorkerPool {
 public:
  using Work = std::function<void(std::size_t index)>;

  // Up to `threads` threads of its own work on a piece of work (and the
  // caller, while it waits).
  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();  // waits for the work started, then ends the threads
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Calls `work(i)` for every i below `count` and returns when all calls
  // have returned. `work` must not throw. Waits first for any work started
  // before.
  void Run(std::size_t count, const Work& work);
  // The same without this thread: returns at once, the calls going on
  // until Wait. Without a thread of its own, does it all before returning.
  void Start(std::size_t count, Work work);
  // Returns when the work started has been done, taking the calls still
  // left itself.
  void Wait();

 private:
  void Post(std::size_t count, Work work);
  void Serve();
  void TakeOne(std::unique_lock<std::mutex>& lock);

  const std::size_t threads_;
  std::mutex mutex_;
  std::condition_variable posted_, finished_;
  Work work_;
  std::size_t count_ = 0;
  std::size_t next_ = 0;
  std::size_t busy_ = 0;  // calls under way
  bool stopping_ = false;
  std::vector<std::thread> helpers_;
  bool no_more_helpers_ = false;  // a thread could not be started
};

}  // namespace quillane
