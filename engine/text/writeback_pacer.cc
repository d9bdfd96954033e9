/*
 * Starts the write-back of the bytes since the last start, once they fill a step.
 */
#include "engine/text/writeback_pacer.h"

namespace quillane {

void WritebackPacer::Written(FileHandle& file, std::uint64_t from, std::uint64_t written) {
  if (written < started_ + step_) return;
  file.StartWriteback(from + started_, written - started_);
  started_ = written;
}

}  // namespace quillane
