// A block of memory for moving file data, kIoBufferSize bytes long.
//
// A batch opens a reader and a writer for every pass over every file, the
// preview two of each; handing their blocks back and forth through a small
// per-thread cache spares the allocation, and the growing and trimming of
// the heap that comes with it, each time (the preview of many small pages
// spent most of its system time there).
#pragma once

#include <cstddef>
#include <memory>

namespace quillane {

// Readers and writers move data in blocks of this size.
inline constexpr std::size_t kIoBufferSize = 256 * 1024;

class IoBuffer {
 public:
  IoBuffer();
  ~IoBuffer();
  IoBuffer(IoBuffer&&) noexcept = default;
  IoBuffer& operator=(IoBuffer&&) noexcept = default;

  char* data() { return block_.get(); }

 private:
  std::unique_ptr<char[]> block_;
};

}  // namespace quillane
