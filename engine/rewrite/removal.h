// Removing a group's finished scratch copies, side by side, while the next
// group goes on.
//
// Removing a file that has blocks can wait for the disk (a discard, on file
// systems mounted with it), so the copies are removed by the pool's threads
// at once. (One remover a folder, which spares the removers' waiting on the
// folder's lock, took 1.4 to 1.6 times as long on a disk with discards.)
#pragma once

#include <memory>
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
  // Starts removing `files`, which must stay as they are until Wait.
  void Start(const std::vector<Leftover>& files);
  // Once every file is done with: whether each is gone.
  std::vector<bool> Wait();

 private:
  WorkerPool& pool_;
  std::vector<char> removed_;  // not vector<bool>, whose elements share bytes
};

}  // namespace quillane
