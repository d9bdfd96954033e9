/*
 * Creates the copy without a name where the folder can, otherwise under a free ".partial" name,
 * and later gives it a free ".bak" name. name_ and path_ are set only after a name has been taken,
 * so Remove and the destructor act only on names this object took.
 */
#include "engine/rewrite/scratch_copy.h"

#include <cerrno>

#include "engine/sys/io_error.h"

namespace quillane {
namespace {

constexpr int kMaxNames = 1000;

}  // namespace

// Raises "file exists" when all names are taken.
template <typename Take>
void ScratchCopy::TakeFirstFreeName(std::string_view suffix, Take take) {
  std::string name = page_name_, path = page_path_;
  name.append(suffix);
  path.append(suffix);
  const std::size_t name_size = name.size(), path_size = path.size();
  // With ".bak" this offers P.bak, P.bak.1 and so on to P.bak.999, which makes 1000 tries; the
  // number built in the last round is never offered.
  for (int n = 1; n <= kMaxNames; ++n) {
    if (take(name, path)) return;
    const std::string number = std::to_string(n);
    name.resize(name_size);
    name.append(".").append(number);
    path.resize(path_size);
    path.append(".").append(number);
  }
  throw EInOutError::FromErrno(EEXIST, page_path_ + std::string(suffix));
}

ScratchCopy::ScratchCopy(std::shared_ptr<Folder> folder, const std::string& page_path)
    : folder_(std::move(folder)),
      page_path_(page_path),
      page_name_(Folder::NameIn(page_path)),
      file_(folder_->CreateUnnamed(page_path + std::string(kScratchSuffix))) {
  if (file_.is_open()) return;
  TakeFirstFreeName(kPartialSuffix, [this](const std::string& name, const std::string& path) {
    file_ = folder_->CreateNew(name);
    if (!file_.is_open()) return false;
    file_.set_path(path);
    name_ = name;
    path_ = path;
    return true;
  });
}

ScratchCopy::~ScratchCopy() {
  if (!keep_) Remove();
}

void ScratchCopy::Name() {
  TakeFirstFreeName(kScratchSuffix, [this](const std::string& name, const std::string& path) {
    // A copy without a name is linked in; one named ".partial" is renamed, so that no second name
    // stays behind.
    const bool taken = name_.empty() ? folder_->LinkNew(file_, name) : folder_->RenameNew(name_, name);
    if (!taken) return false;
    name_ = name;
    path_ = path;
    return true;
  });
  file_.set_path(path_);
}

void ScratchCopy::Remove() noexcept {
  if (!name_.empty()) folder_->Remove(name_);
  name_.clear();
  path_.clear();
}

}  // namespace quillane
