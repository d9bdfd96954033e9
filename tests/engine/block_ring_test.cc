// The ring that hands blocks from one thread to another: every block comes
// out once, in order, up to the end; a stop at the emptying end frees a
// filler that waits and hands it the failure.

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/text/block_ring.h"

namespace quillane {
namespace {

constexpr std::size_t kBlocks = 1000;

void FillNumbered(BlockRing& ring, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    BlockRing::Block* block = ring.NextToFill();
    if (block == nullptr) return;
    const std::string number = std::to_string(i);
    std::memcpy(block->bytes.data(), number.data(), number.size());
    block->size = number.size();
    ring.Filled();
  }
}

TEST(BlockRing, HandsEveryBlockOverInOrderUpToTheEnd) {
  BlockRing ring(8);
  std::thread filler([&] {
    FillNumbered(ring, kBlocks);
    ring.Finish();
  });
  std::size_t seen = 0;
  for (BlockRing::Block* block; (block = ring.NextToEmpty()) != nullptr; ++seen) {
    EXPECT_EQ(std::string(block->bytes.data(), block->size), std::to_string(seen));
    ring.Emptied();
  }
  filler.join();
  EXPECT_EQ(seen, kBlocks);
  EXPECT_EQ(ring.failure(), nullptr);
}

TEST(BlockRing, AStopFreesTheFillerThatWaits) {
  BlockRing ring(4);
  std::thread filler([&] {
    FillNumbered(ring, kBlocks);
    ring.Finish();
  });
  ASSERT_NE(ring.NextToEmpty(), nullptr);
  ring.Emptied();
  ring.Stop(std::make_exception_ptr(std::runtime_error("write failed")));
  filler.join();  // returns: the filler's wait ended with the stop
  EXPECT_EQ(ring.NextToEmpty(), nullptr);
  ASSERT_NE(ring.failure(), nullptr);
  EXPECT_THROW(std::rethrow_exception(ring.failure()), std::runtime_error);
}

}  // namespace
}  // namespace quillane
