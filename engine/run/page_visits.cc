/*
 * Tallies page visits by file identity, and remembers names in case a path's file changes.
 */
#include "engine/run/page_visits.h"

#include <algorithm>

namespace quillane {

std::size_t PageVisits::Count(const std::string& path, FileIdentity identity) const {
  const auto file = files_.find(identity);
  // The maximum, since one Add enters both records; the name set gives at most 1.
  return std::max(file == files_.end() ? 0 : file->second, paths_.count(path));
}

void PageVisits::Add(const std::string& path, FileIdentity identity) {
  paths_.insert(path);
  ++files_[identity];
}

void PageVisits::Clear() {
  paths_.clear();
  files_.clear();
}

}  // namespace quillane
