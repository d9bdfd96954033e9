// Which pages of a list were met before, for the batch and the preview
// alike: the same page is the same name, or the same file by another name
// (a hard or a symbolic link).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "engine/sys/posix_file.h"

namespace quillane {

class PageVisits {
 public:
  // How often the page at `path`, the file `identity`, was met so far.
  std::size_t Count(const std::string& path, FileIdentity identity) const;
  void Add(const std::string& path, FileIdentity identity);
  void Clear();

 private:
  std::set<std::string> paths_;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> files_;
};

}  // namespace quillane
