// The folders of the pages that several threads preview side by side, each
// opened once for the pages that come one after another in it, as one
// thread going down the list would: the last few folders asked for stay
// open, and one is opened again only once that many others came after it.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/sys/folder.h"

namespace quillane {

class SharedFolders {
 public:
  // Keeps the last `keep` folders asked for open.
  explicit SharedFolders(std::size_t keep) : keep_(keep) {}

  // The folder that holds the file `path`, opened now unless it is among
  // the last ones; raises what opening it raises (it is then asked again
  // for the next page).
  std::shared_ptr<const Folder> Of(const std::string& path);

 private:
  const std::size_t keep_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<const Folder>> recent_;  // the last asked for last
};

}  // namespace quillane
