// Reads a file's blocks ahead on a thread of its own, so that copying the
// next bytes out of the page cache goes on while the caller looks at the
// ones before. The blocks come in the order a reader reading by offset
// would read them, a failing read where that reader would have met it.
#pragma once

#include <cstdint>
#include <string_view>
#include <thread>

#include "engine/sys/posix_file.h"
#include "engine/text/block_ring.h"

namespace quillane {

class ReadAhead {
 public:
  // Starts reading `file` (a loan, see FileHandle::Borrow) from `offset`
  // on, `block_size` bytes a read (at most kIoBufferSize). Throws
  // std::system_error when no thread can be started.
  ReadAhead(FileHandle file, std::uint64_t offset, std::size_t block_size);
  ~ReadAhead();  // stops reading
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next block, empty at the end of the file; valid until the next
  // call. Raises what the read of that block raised.
  std::string_view Next();

 private:
  void ReadAll();

  static constexpr std::size_t kBlocks = 8;

  FileHandle file_;
  std::uint64_t offset_;
  const std::size_t block_size_;
  BlockRing ring_{kBlocks};
  bool holding_ = false;  // the caller has the block at the ring's head
  std::thread thread_;
};

}  // namespace quillane
