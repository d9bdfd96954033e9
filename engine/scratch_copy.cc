/*
 * Makes the page's scratch file without a name, or under a partial one, and names it for good
 * later through the same search for a free name. The member name_ holds whatever name is on disk;
 * the destructor removes it unless Keep was called.
 */
#include "engine/scratch_copy.h"

#include <cerrno>

#include "engine/io_error.h"

namespace quillane {
namespace {

constexpr int kMaxNames = 1000;

// "p" gives ".", "/p" gives "/" and "/a/p" gives "/a".
std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Calls `take` with `base`, then base + ".1", base + ".2", ... until it
// takes one; raises "file exists" when all are taken.
template <typename Take>
void TakeFirstFreeName(const std::string& base, Take take) {
  std::string name = base;
  // The bare base is the first try, so the last is base.999.
  for (int n = 1; n <= kMaxNames; ++n) {
    if (take(name)) return;
    name = base + "." + std::to_string(n);
  }
  throw EInOutError::FromErrno(EEXIST, base);
}

}  // namespace

ScratchCopy::ScratchCopy(const std::string& page_path)
    : page_path_(page_path),
      folder_path_(FolderOf(page_path)),
      folder_(OpenFolder(folder_path_)),
      file_(CreateUnnamedPrivate(folder_, page_path + std::string(kScratchSuffix))) {
  if (file_.is_open()) return;
  TakeFirstFreeName(page_path + std::string(kPartialSuffix), [this](const std::string& name) {
    file_ = CreateNewPrivate(name);
    if (file_.is_open()) name_ = name;
    return file_.is_open();
  });
}

ScratchCopy::~ScratchCopy() {
  if (!keep_) Remove();
}

void ScratchCopy::Publish() {
  Name();
  folder_.Sync();
  folder_.Close();
}

void ScratchCopy::Name() {
  TakeFirstFreeName(page_path_ + std::string(kScratchSuffix), [this](const std::string& name) {
    // A failed try leaves name_ as it was, so the next one still links or renames from the right
    // state.
    const bool taken = name_.empty() ? LinkNew(file_, name) : RenameNew(name_, name);
    if (taken) name_ = name;
    return taken;
  });
  file_.set_path(name_);
  folder_.set_path(name_);
}

void ScratchCopy::Remove() noexcept {
  if (!name_.empty()) RemoveQuietly(name_);
  // Cleared so that a second call removes nothing.
  name_.clear();
}

}  // namespace quillane
