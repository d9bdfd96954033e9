// Writes a file's blocks out on a thread of its own, in order, behind the
// caller that fills them, so that copying the bytes into the page cache
// goes on while the caller makes the next ones; a third thread starts
// their write-back as they go (see writeback_thread.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "engine/sys/posix_file.h"
#include "engine/text/block_ring.h"
#include "engine/text/writeback_pacer.h"
#include "engine/text/writeback_thread.h"

namespace quillane {

// How far a file is written, a block at a time, before the rest of it is
// written behind: far enough that the threads pay for themselves, and that
// small pages never start them.
inline constexpr std::uint64_t kWrittenBehindFrom = 4 << 20;

class WriteBehind {
 public:
  // Starts writing `file` (a loan, see FileHandle::Borrow) from `offset` on,
  // pacing its write-back with `pacer`. Throws std::system_error when the
  // threads cannot be started.
  WriteBehind(FileHandle file, std::uint64_t offset, WritebackPacer pacer);
  ~WriteBehind();  // stops: what is not written yet is dropped
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // The next block to fill, kIoBufferSize bytes long. Raises what a write
  // before raised.
  char* Block();
  // The block holds `size` bytes: hands it over to be written.
  void Hand(std::size_t size);
  // Returns once every block handed over is written; raises what a write
  // raised.
  void Finish();
  // Drops what is not written yet and returns once nothing is being
  // written; then written() is final.
  void Stop() noexcept;
  // The bytes that have reached the file, from `offset` on.
  std::uint64_t written() const { return written_.load(); }

 private:
  void WriteAll();
  [[noreturn]] void Rethrow();

  static constexpr std::size_t kBlocks = 8;

  FileHandle file_;
  const std::uint64_t offset_;
  WritebackThread writeback_;
  std::atomic<std::uint64_t> written_{0};
  BlockRing ring_{kBlocks};
  BlockRing::Block* block_ = nullptr;  // the one being filled
  std::thread thread_;
};

}  // namespace quillane
