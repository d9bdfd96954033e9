// Flushing a group's files to the disk at once.
//
// A disk answers many flushes waiting together in about the time of one, so
// a group's files are flushed by a few dozen threads issuing fdatasync side
// by side rather than one file after the other. (syncfs would flush a whole
// file system in one call, other programs' data too, and could not tell
// which file failed.) The threads are a pool kept for the whole run; where
// no thread can be started (a task limit), the calling thread does all the
// work.
#pragma once

#include <exception>
#include <vector>

#include "engine/rewrite/flush_method.h"
#include "engine/sys/posix_file.h"
#include "engine/sys/worker_pool.h"

namespace quillane {

// Flushes every file; gives, for each, the failure its flush raised, or
// nothing. Never fails itself. With kFileSystem, a failing syncfs answers
// for the first file on its file system, and each other file there is then
// flushed on its own.
std::vector<std::exception_ptr> FlushAll(WorkerPool& pool, const std::vector<FileHandle*>& files,
                                         FlushMethod method = FlushMethod::kEachFile);

}  // namespace quillane
