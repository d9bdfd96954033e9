// Starts a file's write-back to the disk on a thread of its own, paced by
// a WritebackPacer as its writer says how far it has written, so that the
// writer does not do the kernel's work of starting it. A start that fails
// ends the starting: the file's own flush, which the pacer only shortens,
// meets whatever went wrong.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "engine/sys/posix_file.h"
#include "engine/text/writeback_pacer.h"

namespace quillane {

class WritebackThread {
 public:
  // For `file` (a loan, see FileHandle::Borrow). Throws std::system_error
  // when no thread can be started.
  WritebackThread(FileHandle file, WritebackPacer pacer);
  ~WritebackThread();  // lets a start under way end, then stops
  WritebackThread(const WritebackThread&) = delete;
  WritebackThread& operator=(const WritebackThread&) = delete;

  // `written` bytes from the file's start have reached it.
  void Written(std::uint64_t written);

 private:
  void StartAll();

  FileHandle file_;
  WritebackPacer pacer_;
  std::mutex mutex_;
  std::condition_variable woken_;
  std::uint64_t written_ = 0;
  std::uint64_t started_ = 0;  // as far as the last start went
  bool stopped_ = false;
  std::thread thread_;
};

}  // namespace quillane
