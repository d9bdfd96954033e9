// Writes the pages' held copies into the journal's copies on a thread of
// its own, each at the offset reserved for it, in the order they are handed
// over, and starts their write-back as they go: the first passes that keep
// them never wait on the file (whose writes the file system takes one at a
// time anyway), and the group's flush finds them mostly on the disk. Where
// no thread can be started, each copy is written as it is handed over.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include "engine/sys/posix_file.h"
#include "engine/text/writeback_pacer.h"

namespace quillane {

class CopyWriter {
 public:
  // Into `file` (a loan, see FileHandle::Borrow), its write-back paced by
  // `pacer`.
  CopyWriter(FileHandle file, WritebackPacer pacer);
  ~CopyWriter();  // drops the copies not yet written, then stops
  CopyWriter(const CopyWriter&) = delete;
  CopyWriter& operator=(const CopyWriter&) = delete;

  using Ticket = std::uint64_t;
  // Hands `bytes` over, to be written at `offset` after every copy handed
  // over before; gives what to wait for. Without a thread, writes them
  // first (and raises what the write raised).
  Ticket Hand(std::string bytes, std::uint64_t offset);
  // Returns once the copy is written. Raises what a write raised at it or
  // before it: once a write fails, no later copy is written.
  void Wait(Ticket ticket);

 private:
  struct Copy {
    std::string bytes;
    std::uint64_t offset = 0;
  };

  void WriteAll();
  // Writes `copy` and starts its write-back; gives what failed. On one
  // thread at a time: the writer's, or without it the one handing over.
  std::exception_ptr Write(const Copy& copy);
  // The next copy is written, or failed with `failure`; the lock held.
  void Done(std::exception_ptr failure);

  FileHandle file_;
  WritebackPacer pacer_;
  bool pacing_ = true;  // until a start fails
  std::mutex mutex_;
  std::condition_variable handed_, written_;
  std::deque<Copy> queue_;
  Ticket next_ = 0;  // the ticket of the next copy handed over
  Ticket done_ = 0;  // copies before this one are written (or failed)
  std::exception_ptr failure_;
  Ticket failed_ = 0;  // the copy whose write failed
  bool stopping_ = false;
  std::thread thread_;  // not started: no thread could be
};

}  // namespace quillane
