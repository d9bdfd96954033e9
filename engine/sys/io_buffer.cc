#include "engine/sys/io_buffer.h"

#include <array>

namespace quillane {
namespace {

// A pass holds two blocks at a time (one reader, one writer), and the probe
// of a page one more for a moment.
constexpr std::size_t kCachedBlocks = 4;

// A fixed number of places, so that handing a block back never allocates:
// it happens in a destructor, where a failure would end the program.
struct BlockCache {
  std::array<std::unique_ptr<char[]>, kCachedBlocks> blocks;
  std::size_t count = 0;
};

BlockCache& Cache() {
  thread_local BlockCache cache;
  return cache;
}

}  // namespace

IoBuffer::IoBuffer() {
  BlockCache& cache = Cache();
  if (cache.count == 0)
    block_ = std::make_unique_for_overwrite<char[]>(kIoBufferSize);
  else
    block_ = std::move(cache.blocks[--cache.count]);
}

IoBuffer::~IoBuffer() {
  BlockCache& cache = Cache();
  if (block_ && cache.count < kCachedBlocks) cache.blocks[cache.count++] = std::move(block_);
}

}  // namespace quillane
