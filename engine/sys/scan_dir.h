// Collecting the files of a directory tree whose names match a mask.
//
// A mask is one or more patterns separated by ";" ("*.html;*.htm"), where "*"
// stands for any run of bytes and "?" for one byte, compared regardless of
// ASCII case; an empty mask matches every name. Every subdirectory is
// entered, but symbolic links are never followed, so a link loop cannot trap
// the scan. Only regular files are collected, as directory + "/" + name,
// names within a directory in case-insensitive order.
//
// Excludes leave entries out, files and folders alike (a folder left out is
// not entered): by name, with patterns as a mask's, or by path relative to
// the scanned folder ("old/drafts", "old/*.html"), a pattern that holds a
// "/". Nothing is left out silently: each entry excluded, and each one the
// scan could not look at, is told to the caller.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillane {

class EInOutError;

// The folders of version control and of packages, which hold no pages of a
// site: what a scan leaves out unless told otherwise.
inline constexpr char kDefaultExcludes[] = ".git;.svn;.hg;node_modules";

bool MaskMatches(std::string_view mask, std::string_view name);

// The names in `directory` as bytes, without "." and "..", in
// case-insensitive order. Raises EInOutError when it cannot be read.
std::vector<std::string> ListNames(const std::string& directory);

class ScanExcludes {
 public:
  // Adds the patterns of `patterns`, separated by ";" as in a mask; blank
  // ones are passed over. A path pattern may begin with "./" or "/" (both
  // mean the scanned folder) and end with "/".
  void Add(std::string_view patterns);
  // Whether the entry at `relative` (its path below the scanned folder,
  // whose last part is its name) is left out.
  bool Excludes(std::string_view relative) const;
  // The calls of Add, in their order (0 for the first), none of whose
  // patterns has left anything out so far: most likely mistyped, or an
  // absolute path where one below the scanned folder was meant.
  std::vector<std::size_t> Unused() const;

 private:
  struct NamePattern {
    std::string pattern;
    std::size_t added;  // which call of Add gave it
  };
  struct PathPattern {
    std::vector<std::string> parts;  // split at "/"
    std::size_t added;
  };
  std::vector<NamePattern> names_;
  std::vector<PathPattern> paths_;
  mutable std::vector<char> used_;  // for each call of Add (not vector<bool>: bytes apart)
  // Marks the call of Add that gave a pattern as having excluded something.
  bool Used(std::size_t added) const {
    used_[added] = 1;
    return true;
  }
};

struct ScanHooks {
  std::function<void(const std::string& path)> found;
  // Before each directory entry is looked at (the window uses it to stay
  // responsive).
  std::function<void()> before_each_entry;
  // An entry that cannot be looked at (its path too long, say) or a
  // subdirectory that cannot be read, with its failure; the scan goes on.
  std::function<void(const EInOutError& why)> passed_over;
  // An entry left out by the excludes.
  std::function<void(const std::string& path)> excluded;
};

// Calls `hooks.found` for each matching file that is not excluded. Raises
// EInOutError when `directory` itself cannot be read.
void ScanDir(const std::string& directory, std::string_view mask, const ScanExcludes& excludes,
             const ScanHooks& hooks);

}  // namespace quillane
