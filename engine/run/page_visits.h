// Which pages of a list were met before, for the batch and the preview
// alike: the same page is the same name, or the same file by another name
// (a hard or a symbolic link).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/sys/posix_file.h"

namespace quillane {

class PageVisits {
 public:
  // How often the page at `path`, the file `identity`, was met so far.
  std::size_t Count(const std::string& path, FileIdentity identity) const;
  void Add(const std::string& path, FileIdentity identity);
  void Clear();

 private:
  struct Hash {
    std::size_t operator()(FileIdentity file) const { return file.inode * 31 + file.device; }
  };
  std::unordered_set<std::string> paths_;
  std::unordered_map<FileIdentity, std::size_t, Hash> files_;
};

}  // namespace quillane
