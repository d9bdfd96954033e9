// The scratch copy of a page being rewritten: a private file (mode 0600) in
// the page's folder that bears a scratch copy's name only once it is
// complete and on the disk.
//
// It is made without a name where the file system allows (O_TMPFILE), and
// otherwise under a temporary name that says it is incomplete,
// P + ".partial" (or ".partial.N"). Publish then names it P + ".bak", or the
// first free of P + ".bak.1", P + ".bak.2", ...: no existing file is ever
// replaced, followed or removed. Whoever reads it back reads it through
// file(), never by name, so a file planted at its name cannot get in.
//
// A scratch copy is removed again when it goes away, unless Keep was called.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "engine/posix_file.h"

namespace quillane {

inline constexpr std::string_view kScratchSuffix = ".bak";
inline constexpr std::string_view kPartialSuffix = ".partial";

class ScratchCopy {
 public:
  explicit ScratchCopy(const std::string& page_path);
  ~ScratchCopy();
  ScratchCopy(const ScratchCopy&) = delete;
  ScratchCopy& operator=(const ScratchCopy&) = delete;

  FileHandle& file() { return file_; }
  // Hands the copy's descriptor over, to read it back.
  FileHandle ReleaseFile() { return std::move(file_); }

  // Names the copy, whose data must already be flushed, and flushes the
  // folder so that the name survives a power failure.
  void Publish();
  // Names the copy without flushing anything; its folder is then to be
  // flushed, through folder_handle().
  void Name();
  // The folder it is in, and a handle on it; CloseFolder closes the handle
  // once the folder is flushed, reporting a failing close.
  const std::string& folder() const { return folder_path_; }
  FileHandle& folder_handle() { return folder_; }
  void CloseFolder() { folder_.Close(); }
  // Leaves the named copy on the disk: the page no longer holds its text.
  void Keep() { keep_ = true; }
  bool kept() const { return keep_; }
  // The name it bears; empty while it has none.
  const std::string& name() const { return name_; }
  // Removes whatever name the copy bears. A failure is not reported.
  void Remove() noexcept;
  // Hands the name over to whoever removes it instead.
  std::string Disown() { return std::exchange(name_, {}); }

 private:
  std::string page_path_;
  std::string folder_path_;
  FileHandle folder_;
  FileHandle file_;
  std::string name_;  // the name it bears now; empty while it has none
  bool keep_ = false;
};

}  // namespace quillane
