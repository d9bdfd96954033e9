#include "engine/sys/io_buffer.h"

#include <vector>

namespace quillane {
namespace {

// A pass holds two blocks at a time (one reader, one writer); the preview
// compares with two more.
constexpr std::size_t kCachedBlocks = 4;

std::vector<std::unique_ptr<char[]>>& Cache() {
  thread_local std::vector<std::unique_ptr<char[]>> cache;
  return cache;
}

}  // namespace

IoBuffer::IoBuffer() {
  auto& cache = Cache();
  if (cache.empty()) {
    block_ = std::make_unique_for_overwrite<char[]>(kIoBufferSize);
  } else {
    block_ = std::move(cache.back());
    cache.pop_back();
  }
}

IoBuffer::~IoBuffer() {
  auto& cache = Cache();
  if (block_ && cache.size() < kCachedBlocks) cache.push_back(std::move(block_));
}

}  // namespace quillane
