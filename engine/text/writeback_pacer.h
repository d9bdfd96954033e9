// Starts a large file's writing out to the disk every few megabytes while
// it is written, so that the flush at its end has little left to do.
#pragma once

#include <cstdint>

#include "engine/sys/posix_file.h"

namespace quillane {

class WritebackPacer {
 public:
  // How far the writing goes between two starts, unless told otherwise.
  static constexpr std::uint64_t kStep = 16 << 20;

  explicit WritebackPacer(std::uint64_t step = kStep) : step_(step) {}

  // `written` bytes have now reached `file`, from its offset `from` on.
  // Bytes written again below what was started (the file cut back) are
  // left to the file's flush.
  void Written(FileHandle& file, std::uint64_t from, std::uint64_t written);

 private:
  std::uint64_t step_;
  std::uint64_t started_ = 0;  // bytes whose writing out was started
};

}  // namespace quillane
