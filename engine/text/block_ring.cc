/*
 * Passes blocks between one filling and one emptying thread by two counts that only grow: their
 * difference is how many blocks are full, their remainder picks the slot. The lock guards counts
 * and flags alone; a block's bytes are worked on outside it, until Filled or Emptied hands the
 * block over.
 */
#include "engine/text/block_ring.h"

namespace quillane {

// With a single block, half the ring would be 0, and NextToEmpty would not wait on an empty ring
// but return nullptr as if it were finished.
BlockRing::BlockRing(std::size_t blocks) : blocks_(blocks < 2 ? 2 : blocks) {}

BlockRing::Block* BlockRing::NextToFill() {
  std::unique_lock lock(mutex_);
  if (full() == blocks_.size() && !stopped_) {
    filler_waits_ = true;
    woken_.wait(lock, [&] { return full() <= blocks_.size() / 2 || stopped_; });
    filler_waits_ = false;
  }
  return stopped_ ? nullptr : &blocks_[filled_ % blocks_.size()];
}

void BlockRing::Filled() {
  std::lock_guard lock(mutex_);
  ++filled_;
  if (emptier_waits_ && full() >= blocks_.size() / 2) woken_.notify_all();
}

void BlockRing::Finish() { End(finished_, nullptr); }

BlockRing::Block* BlockRing::NextToEmpty() {
  std::unique_lock lock(mutex_);
  if (full() == 0 && !finished_ && !stopped_) {
    emptier_waits_ = true;
    woken_.wait(lock, [&] { return full() >= blocks_.size() / 2 || finished_ || stopped_; });
    emptier_waits_ = false;
  }
  return stopped_ || full() == 0 ? nullptr : &blocks_[emptied_ % blocks_.size()];
}

void BlockRing::Emptied() {
  std::lock_guard lock(mutex_);
  ++emptied_;
  if (filler_waits_ && full() <= blocks_.size() / 2) woken_.notify_all();
}

void BlockRing::Stop(std::exception_ptr failure) { End(stopped_, failure); }

std::exception_ptr BlockRing::failure() {
  std::lock_guard lock(mutex_);
  return failure_;
}

void BlockRing::End(bool& flag, std::exception_ptr failure) {
  std::lock_guard lock(mutex_);
  flag = true;
  if (failure_ == nullptr) failure_ = failure;
  woken_.notify_all();
}

}  // namespace quillane
