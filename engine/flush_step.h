// Flushing many files to the disk at once.
//
// A disk answers many flushes waiting together in about the time of one, so
// a group of pages is flushed by a few threads issuing fdatasync side by
// side rather than one file after the other. (syncfs would flush a whole
// file system in one call, other programs' data too, and could not tell
// which file failed.)
#pragma once

#include <exception>
#include <vector>

#include "engine/posix_file.h"

namespace quillane {

// Flushes every file; gives, for each, the EInOutError its flush raised, or
// nothing.
std::vector<std::exception_ptr> FlushAll(const std::vector<FileHandle*>& files);

}  // namespace quillane
