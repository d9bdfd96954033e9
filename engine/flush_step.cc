/*
 * Flushes files, with failures kept by file index, and removes leftover files on a worker pool,
 * one task per folder.
 */
#include "engine/flush_step.h"

#include <map>

namespace quillane {

std::vector<std::exception_ptr> FlushAll(WorkerPool& pool, const std::vector<FileHandle*>& files,
                                         FlushMethod method) {
  std::vector<std::exception_ptr> failures(files.size());
  if (method == FlushMethod::kFileSystem) {
    std::map<std::uint64_t, std::size_t> first_on_device;
    for (std::size_t i = 0; i < files.size(); ++i) {
      try {
        // try_emplace keeps the first index for a device, so later files on it add no second
        // flush.
        first_on_device.try_emplace(files[i]->Identity().device, i);
      } catch (...) {
        failures[i] = std::current_exception();
      }
    }
    for (const auto& [device, i] : first_on_device) {
      try {
        files[i]->SyncFileSystem();
        files[i]->Sync();
      } catch (...) {
        // The failure stands at the device's first file only, so a caller has to look through the
        // whole vector.
        failures[i] = std::current_exception();
      }
    }
    return failures;
  }
  // Each task catches its own exception and writes only its own slot.
  pool.Run(files.size(), [&](std::size_t i) {
    try {
      files[i]->Sync();
    } catch (...) {
      failures[i] = std::current_exception();
    }
  });
  return failures;
}

void Removal::Start(const std::vector<PageRewrite::Leftover>& files) {
  std::map<const Folder*, std::size_t> folder_index;
  by_folder_.clear();
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Folders are told apart by pointer: files 0 and 2 in one and file 1 in another give the
    // groups {0, 2} and {1}.
    const auto [at, added] = folder_index.try_emplace(files[i].folder.get(), by_folder_.size());
    if (added) by_folder_.emplace_back();
    by_folder_[at->second].push_back(i);
  }
  removed_.assign(files.size(), 0);
  // files is captured by reference, so the caller has to keep it alive until Wait returns.
  pool_.Start(by_folder_.size(), [this, &files](std::size_t folder) {
    for (const std::size_t i : by_folder_[folder]) removed_[i] = files[i].folder->Remove(files[i].name);
  });
}

std::vector<bool> Removal::Wait() {
  pool_.Wait();
  return {removed_.begin(), removed_.end()};
}

}  // namespace quillane
