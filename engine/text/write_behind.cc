/*
 * Blocks the caller fills go through a ring to one writing thread, which writes them one after
 * another at rising offsets and tells the write-back thread how far the file has come. A write
 * that fails stops the ring with its exception, which is raised again on the caller's own thread.
 */
#include "engine/text/write_behind.h"

#include <stdexcept>

namespace quillane {

// The thread is the last member declared, so the ring and the counters exist before WriteAll runs.
WriteBehind::WriteBehind(FileHandle file, std::uint64_t offset, WritebackPacer pacer)
    : file_(std::move(file)),
      offset_(offset),
      writeback_(file_.Borrow(), pacer),
      thread_([this] { WriteAll(); }) {}

WriteBehind::~WriteBehind() { Stop(); }

// Counts every byte as soon as it reaches the file, so that a failure part
// way knows exactly what the file holds.
void WriteBehind::WriteAll() {
  try {
    for (BlockRing::Block* block; (block = ring_.NextToEmpty()) != nullptr;) {
      for (std::size_t done = 0; done < block->size;) {
        const std::uint64_t at = written_.load();
        // A write may take part of a block: after 4 of 10 bytes, the next turn writes the other 6,
        // 4 bytes further on.
        const std::size_t n = file_.WriteSomeAt(block->bytes.data() + done, block->size - done, offset_ + at);
        written_.store(at + n);
        done += n;
      }
      writeback_.Written(offset_ + written_.load());
      ring_.Emptied();
    }
  } catch (...) {
    ring_.Stop(std::current_exception());
  }
}

void WriteBehind::Rethrow() {
  if (std::exception_ptr failure = ring_.failure()) std::rethrow_exception(failure);
  throw std::logic_error("writing behind " + file_.path() + ": stopped");
}

char* WriteBehind::Block() {
  if (block_ == nullptr) block_ = ring_.NextToFill();
  if (block_ == nullptr) Rethrow();
  return block_->bytes.data();
}

void WriteBehind::Hand(std::size_t size) {
  // Makes sure that there is a block to hand over.
  Block();
  block_->size = size;
  block_ = nullptr;
  ring_.Filled();
}

void WriteBehind::Finish() {
  ring_.Finish();
  if (thread_.joinable()) thread_.join();
  if (ring_.failure() != nullptr) Rethrow();
}

void WriteBehind::Stop() noexcept {
  ring_.Stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace quillane
