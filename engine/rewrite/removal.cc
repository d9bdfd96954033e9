#include "engine/rewrite/removal.h"

#include <algorithm>

namespace quillane {

// The pool takes its calls in order: the removals first, then the folders'
// flushes, each of which waits for the removals still under way (which
// never wait themselves).
void Removal::Start(std::vector<Leftover> files) {
  files_ = std::move(files);
  removed_.assign(files_.size(), 0);
  folders_.clear();
  for (const Leftover& file : files_)
    if (std::find(folders_.begin(), folders_.end(), file.folder.get()) == folders_.end())
      folders_.push_back(file.folder.get());
  removing_ = files_.size();
  const std::size_t n = files_.size();
  pool_.Start(n + folders_.size(), [this, n](std::size_t i) {
    if (i < n) return Remove(i);
    FlushFolder(i - n);
  });
}

void Removal::Remove(std::size_t i) {
  removed_[i] = files_[i].folder->Remove(files_[i].name);
  const std::lock_guard lock(mutex_);
  if (--removing_ == 0) all_removed_.notify_all();
}

// A failing flush is not reported: the copies are gone as far as anyone
// can see, and only a power cut before the disk took their removal in could
// bring them back.
void Removal::FlushFolder(std::size_t k) {
  {
    std::unique_lock lock(mutex_);
    all_removed_.wait(lock, [this] { return removing_ == 0; });
  }
  try {
    folders_[k]->handle().Sync();
  } catch (...) {
  }
}

std::vector<bool> Removal::Wait() {
  pool_.Wait();
  return {removed_.begin(), removed_.end()};
}

}  // namespace quillane
