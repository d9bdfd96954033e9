#include "engine/rewrite/removal.h"

#include <algorithm>

namespace quillane {

// The pool takes its calls in order: the flushes of `first` (which never
// wait), then the removals, each of which waits for those flushes, then the
// folders' flushes, each of which waits for the removals still under way.
void Removal::Start(std::vector<Leftover> files, std::vector<FileHandle*> first,
                    std::vector<std::shared_ptr<Folder>> also_flushed) {
  files_ = std::move(files);
  first_ = std::move(first);
  removed_.assign(files_.size(), 0);
  also_flushed_ = std::move(also_flushed);
  folders_.clear();
  const auto flush_once = [this](Folder* folder) {
    if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end()) folders_.push_back(folder);
  };
  for (const Leftover& file : files_) flush_once(file.folder.get());
  for (const auto& folder : also_flushed_) flush_once(folder.get());
  flushing_ = first_.size();
  failure_ = nullptr;
  removing_ = files_.size();
  const std::size_t f = first_.size(), n = files_.size();
  pool_.Start(f + n + folders_.size(), [this, f, n](std::size_t i) {
    if (i < f) return FlushFirst(i);
    if (i < f + n) return Remove(i - f);
    FlushFolder(i - f - n);
  });
}

void Removal::FlushFirst(std::size_t k) {
  std::exception_ptr failure;
  try {
    first_[k]->Sync();
  } catch (...) {
    failure = std::current_exception();
  }
  const std::lock_guard lock(mutex_);
  if (failure != nullptr && failure_ == nullptr) failure_ = failure;
  if (--flushing_ == 0) first_flushed_.notify_all();
}

void Removal::Remove(std::size_t i) {
  bool go;
  {
    std::unique_lock lock(mutex_);
    first_flushed_.wait(lock, [this] { return flushing_ == 0; });
    go = failure_ == nullptr;
  }
  if (go) removed_[i] = files_[i].folder->Remove(files_[i].name);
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
