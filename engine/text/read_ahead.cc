#include "engine/text/read_ahead.h"

namespace quillane {

ReadAhead::ReadAhead(FileHandle file, std::uint64_t offset, std::size_t block_size)
    : file_(std::move(file)),
      offset_(offset),
      block_size_(block_size),
      thread_([this] { ReadAll(); }) {}

ReadAhead::~ReadAhead() {
  ring_.Stop();
  thread_.join();
}

// Reads as LineReader does, up to the end of the file, or the short read
// that reaches the size it is known to have.
void ReadAhead::ReadAll() {
  try {
    for (BlockRing::Block* block; (block = ring_.NextToFill()) != nullptr;) {
      block->size = file_.ReadAt(block->bytes.data(), block_size_, offset_);
      offset_ += block->size;
      const bool ended = block->size == 0 || file_.EndedBy(block->size, block_size_, offset_);
      ring_.Filled();
      if (ended) break;
    }
    ring_.Finish();
  } catch (...) {
    ring_.Finish(std::current_exception());
  }
}

std::string_view ReadAhead::Next() {
  if (holding_) ring_.Emptied();
  BlockRing::Block* block = ring_.NextToEmpty();
  holding_ = block != nullptr;
  if (block != nullptr) return {block->bytes.data(), block->size};
  if (std::exception_ptr failure = ring_.failure()) std::rethrow_exception(failure);
  return {};
}

}  // namespace quillane
