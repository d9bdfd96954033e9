#include "engine/run/shared_folders.h"

#include <algorithm>

namespace quillane {

std::shared_ptr<const Folder> SharedFolders::Of(const std::string& path) {
  const std::string name = Folder::Of(path);
  const std::lock_guard lock(mutex_);
  const auto kept = std::find_if(recent_.rbegin(), recent_.rend(),
                                 [&](const auto& folder) { return folder->path() == name; });
  if (kept != recent_.rend()) {
    std::rotate(kept.base() - 1, kept.base(), recent_.end());
    return recent_.back();
  }
  // Opened under the lock: two pages of a new folder that come together
  // must not open it twice.
  recent_.push_back(std::make_shared<const Folder>(name));
  if (recent_.size() > keep_) recent_.erase(recent_.begin());
  return recent_.back();
}

}  // namespace quillane
