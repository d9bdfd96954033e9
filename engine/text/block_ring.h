// File data handed from one thread to another through a ring of a few
// blocks: one side fills them in turn, the other empties them in the same
// order. A side that has to wait is woken only once half the ring is ready
// for it (or the other side is done), so that the two threads do not take
// turns block by block.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <vector>

#include "engine/sys/io_buffer.h"

namespace quillane {

class BlockRing {
 public:
  struct Block {
    IoBuffer bytes;
    std::size_t size = 0;
  };

  explicit BlockRing(std::size_t blocks);
  BlockRing(const BlockRing&) = delete;
  BlockRing& operator=(const BlockRing&) = delete;

  // The filling side: the next block to fill, once one is free; nullptr
  // once the ring is stopped.
  Block* NextToFill();
  // That block is full.
  void Filled();
  // No more blocks will be filled.
  void Finish();

  // The emptying side: the next full block, once there is one; nullptr once
  // the ring is finished and every block taken, or stopped.
  Block* NextToEmpty();
  // That block is empty again.
  void Emptied();
  // Either side: no more blocks are taken or filled; the filling side meets
  // `failure`, if any.
  void Stop(std::exception_ptr failure = nullptr);

  // What ended the ring, if anything failed.
  std::exception_ptr failure();

 private:
  std::size_t full() const { return filled_ - emptied_; }
  void End(bool& flag, std::exception_ptr failure);

  std::mutex mutex_;
  std::condition_variable woken_;
  std::vector<Block> blocks_;
  std::size_t filled_ = 0, emptied_ = 0;  // blocks so far
  bool finished_ = false, stopped_ = false;
  bool filler_waits_ = false, emptier_waits_ = false;
  std::exception_ptr failure_;
};

}  // namespace quillane
