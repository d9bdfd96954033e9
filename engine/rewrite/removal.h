// Removing a group's finished scratch copies, side by side, while the next
// group goes on; then flushing each folder they were in, once, so that no
// removed copy comes back after a power failure (a .bak left beside a page
// on a web site is served as plain text). What must reach the disk before
// any copy goes (the journal's lines that say the pages are written) is
// flushed first, on the same threads.
//
// Removing a file that has blocks can wait for the disk (a discard, on file
// systems mounted with it), so the copies are removed by the pool's threads
// at once. (One remover a folder, which spares the removers' waiting on the
// folder's lock, took 1.4 to 1.6 times as long on a disk with discards.)
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/sys/folder.h"
#include "engine/sys/worker_pool.h"

namespace quillane {

// A file to remove: its name in its folder, and its path for messages.
struct Leftover {
  std::shared_ptr<Folder> folder;
  std::string name;
  std::string path;
};

class Removal {
 public:
  explicit Removal(WorkerPool& pool) : pool_(pool) {}
  // Waits for the removals under way, which use what it holds.
  ~Removal() { pool_.Wait(); }
  Removal(const Removal&) = delete;
  Removal& operator=(const Removal&) = delete;
  // Starts removing `files`, which it keeps until the next Start, once
  // `first` are flushed; when one of those fails, no file is removed. The
  // folders `also_flushed`, where other names were removed, are flushed
  // with theirs.
  void Start(std::vector<Leftover> files, std::vector<FileHandle*> first = {},
             std::vector<std::shared_ptr<Folder>> also_flushed = {});
  // Once every file is done with and its folder flushed: whether each is
  // gone.
  std::vector<bool> Wait();
  const std::vector<Leftover>& files() const { return files_; }
  // After Wait: what the flush of `first` failed with; nothing when it did
  // not.
  std::exception_ptr failure() const { return failure_; }

 private:
  void FlushFirst(std::size_t k);
  void Remove(std::size_t i);
  void FlushFolder(std::size_t k);

  WorkerPool& pool_;
  std::vector<Leftover> files_;
  std::vector<std::shared_ptr<Folder>> also_flushed_;
  std::vector<Folder*> folders_;  // each folder of files_ and also_flushed_ once
  std::vector<char> removed_;  // not vector<bool>, whose elements share bytes
  std::vector<FileHandle*> first_;
  // The files are removed once `first_` are flushed, and the folders
  // flushed once every removal is over.
  std::mutex mutex_;
  std::condition_variable first_flushed_, all_removed_;
  std::size_t flushing_ = 0;
  std::exception_ptr failure_;
  std::size_t removing_ = 0;
};

}  // namespace quillane
