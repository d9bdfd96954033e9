/*
 * The writer only notes how far it has come; the thread sleeps until a whole step has gathered,
 * then starts the write-back with the mutex released, so that the writer need not wait for it.
 */
#include "engine/text/writeback_thread.h"

#include "engine/sys/io_error.h"

namespace quillane {

WritebackThread::WritebackThread(FileHandle file, WritebackPacer pacer)
    : file_(std::move(file)), pacer_(pacer), thread_([this] { StartAll(); }) {}

WritebackThread::~WritebackThread() {
  {
    // Set under the mutex, so the thread cannot miss the wake between its check and its sleep.
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  woken_.notify_one();
  thread_.join();
}

void WritebackThread::Written(std::uint64_t written) {
  std::lock_guard lock(mutex_);
  written_ = written;
  if (written_ - started_ >= WritebackPacer::kStep) woken_.notify_one();
}

void WritebackThread::StartAll() {
  std::unique_lock lock(mutex_);
  for (;;) {
    woken_.wait(lock, [&] { return stopped_ || written_ - started_ >= WritebackPacer::kStep; });
    if (stopped_) return;
    started_ = written_;
    lock.unlock();
    try {
      pacer_.Written(file_, 0, started_);
    } catch (const EInOutError&) {
      return;  // left to the file's flush, which meets whatever went wrong
    }
    lock.lock();
  }
}

}  // namespace quillane
