// The steps a group of pages takes together: flushing many files to the disk
// at once, and removing many files at once.
//
// A disk answers many flushes waiting together in about the time of one, so
// a group's files are flushed by a few dozen threads issuing fdatasync side
// by side rather than one file after the other. (syncfs would flush a whole
// file system in one call, other programs' data too, and could not tell
// which file failed.) Removing a file that has blocks can wait for the disk
// as well (a discard, on file systems mounted with it), so the group's
// finished scratch copies are removed side by side too, while the next group
// goes on. (One remover a folder, which spares the removers' waiting on the
// folder's lock, took 1.4 to 1.6 times as long on a disk with discards.) The
// threads are a pool kept for the whole run; where no thread can be started
// (a task limit), the calling thread does all the work.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "engine/page_rewrite.h"
#include "engine/posix_file.h"
#include "engine/worker_pool.h"

namespace quillane {

// How a group's files are flushed: by fdatasync of each from a few dozen
// threads at once, or by one syncfs of each file system they are on (then
// one fdatasync, which always asks the disk to flush its cache; a failing
// syncfs is put down to the first file on that file system).
enum class FlushMethod { kEachFile, kFileSystem };

// Flushes every file; gives, for each, the failure its flush raised, or
// nothing. Never fails itself.
std::vector<std::exception_ptr> FlushAll(WorkerPool& pool, const std::vector<FileHandle*>& files,
                                         FlushMethod method = FlushMethod::kEachFile);

// The removal of a group's finished scratch copies.
class Removal {
 public:
  explicit Removal(WorkerPool& pool) : pool_(pool) {}
  // Starts removing `files`, which must stay as they are until Wait.
  void Start(const std::vector<PageRewrite::Leftover>& files);
  // Once every file is done with: whether each is gone.
  std::vector<bool> Wait();

 private:
  WorkerPool& pool_;
  std::vector<char> removed_;  // not vector<bool>, whose elements share bytes
};

}  // namespace quillane
