// The scratch copy of a page being rewritten: a private file (mode 0600)
// beside the page that bears a scratch copy's name (P + ".bak", or the
// first free P + ".bak.N") only once it is complete and flushed, so that a
// file by that name always holds a whole text. Until then it has no name
// (O_TMPFILE), or, where the file system cannot make such files, one that
// says it is incomplete (P + ".partial"). No existing file is ever
// replaced, followed or removed: names are taken through the folder's
// descriptor, and the copy is read back through its own descriptor, never
// by name. It is removed when it goes away, unless kept.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/sys/folder.h"
#include "engine/sys/posix_file.h"

namespace quillane {

inline constexpr std::string_view kScratchSuffix = ".bak";
inline constexpr std::string_view kPartialSuffix = ".partial";

class ScratchCopy {
 public:
  ScratchCopy(std::shared_ptr<Folder> folder, const std::string& page_path);
  ~ScratchCopy();
  ScratchCopy(const ScratchCopy&) = delete;
  ScratchCopy& operator=(const ScratchCopy&) = delete;

  FileHandle& file() { return file_; }
  // Hands the copy's descriptor over, to read it back.
  FileHandle ReleaseFile() { return std::move(file_); }

  // Names the copy, whose data must already be flushed, without flushing
  // anything; its folder is then to be flushed, so that the name survives a
  // power failure.
  void Name();
  Folder& folder() { return *folder_; }
  // Leaves the named copy on the disk: the page no longer holds its text.
  void Keep() { keep_ = true; }
  bool kept() const { return keep_; }
  // The path it is reported under (the page's path and its suffix); empty
  // while it has no name.
  const std::string& path() const { return path_; }
  // Its name inside the folder; empty while it has none.
  const std::string& name() const { return name_; }
  // Removes whatever name the copy bears. A failure is not reported.
  void Remove() noexcept;
  // Hands the name over to whoever removes it instead.
  std::pair<std::string, std::string> Disown() {
    return {std::exchange(name_, {}), std::exchange(path_, {})};
  }

 private:
  // Calls `take` with `base`, base + ".1", ... until it takes one.
  template <typename Take>
  void TakeFirstFreeName(std::string_view suffix, Take take);

  std::shared_ptr<Folder> folder_;
  std::string page_path_;
  std::string page_name_;  // inside the folder
  FileHandle file_;
  std::string name_;
  std::string path_;
  bool keep_ = false;
};

}  // namespace quillane
