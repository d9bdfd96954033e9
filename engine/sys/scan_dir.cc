/*
 * Walks a directory tree depth first and hands the regular files whose names fit a mask to a
 * callback. ScanDir starts ScanFolder, which calls itself for subdirectories; a folder's names are
 * read and sorted in full before the first is looked at, so no directory stream stays open during
 * the descent. Masks and excludes share one wildcard matcher. The excludes remember which of them
 * hit, so Unused tells something only once a scan has run.
 */
#include "engine/sys/scan_dir.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <vector>

#include "engine/sys/io_error.h"

namespace quillane {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool PatternMatches(std::string_view pattern, std::string_view name) {
  // Greedy wildcard matching with backtracking to the last "*".
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      // Lets the last star take one byte more and tries the rest again. For "*.htm" on "a.b.htm"
      // the dot at 1 matches, "b" then fails against "h", and the retries start at 2 and at 3,
      // where ".htm" runs to the end.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Calls `each` with every pattern of a mask, blanks trimmed, empty ones
// passed over.
void ForEachPattern(std::string_view mask, const std::function<void(std::string_view)>& each) {
  while (true) {
    const std::size_t semicolon = mask.find(';');
    const std::string_view pattern = Trimmed(mask.substr(0, semicolon));
    if (!pattern.empty()) each(pattern);
    if (semicolon == std::string_view::npos) return;
    mask.remove_prefix(semicolon + 1);
  }
}

// "*.*" is the habitual way to say every file, dot or not.
bool NameMatches(std::string_view pattern, std::string_view name) {
  return pattern == "*.*" || PatternMatches(pattern, name);
}

std::vector<std::string> PartsOf(std::string_view path) {
  std::vector<std::string> parts;
  // Empty parts are dropped, so "old//drafts/" gives "old" and "drafts".
  for (std::size_t slash; (slash = path.find('/')) != std::string_view::npos; path.remove_prefix(slash + 1))
    if (slash > 0) parts.emplace_back(path.substr(0, slash));
  if (!path.empty()) parts.emplace_back(path);
  return parts;
}

bool LessIgnoringCase(const std::string& a, const std::string& b) {
  const auto lower_less = [](char x, char y) {
    return static_cast<unsigned char>(Lower(x)) < static_cast<unsigned char>(Lower(y));
  };
  if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), lower_less)) return true;
  if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), lower_less)) return false;
  // Names that differ only in case fall back to byte order, so their order does not hang on what
  // readdir gave.
  return a < b;
}

// The folder at `relative` below the scanned one (empty for that one).
void ScanFolder(const std::string& directory, const std::string& relative, std::string_view mask,
                const ScanExcludes& excludes, const ScanHooks& hooks) {
  const std::string prefix = directory.ends_with('/') ? directory : directory + "/";
  for (const std::string& name : ListNames(directory)) {
    if (hooks.before_each_entry) hooks.before_each_entry();
    const std::string path = prefix + name;
    const std::string below = relative.empty() ? name : relative + "/" + name;
    // Asked before lstat, so an excluded entry is never reported as passed over, and an excluded
    // folder is never entered.
    if (excludes.Excludes(below)) {
      if (hooks.excluded) hooks.excluded(path);
      continue;
    }
    struct stat st;
    // lstat describes a link itself, which is neither a folder nor a regular file below, so links
    // drop out without a hook call.
    if (::lstat(path.c_str(), &st) != 0) {
      if (hooks.passed_over) hooks.passed_over(EInOutError::FromErrno(errno, path));
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      // Only nested folders are guarded: a failure to open the top one goes through to the caller
      // of ScanDir.
      try {
        ScanFolder(path, below, mask, excludes, hooks);
      } catch (const EInOutError& error) {
        // An unreadable subdirectory is passed over; the rest is still listed.
        if (hooks.passed_over) hooks.passed_over(error);
      }
    } else if (S_ISREG(st.st_mode) && MaskMatches(mask, name)) {
      // The one hook called without a test, so the caller must set it.
      hooks.found(path);
    }
  }
}

}  // namespace

std::vector<std::string> ListNames(const std::string& directory) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
  if (!dir) throw EInOutError::FromErrno(errno, directory);
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  std::sort(names.begin(), names.end(), LessIgnoringCase);
  return names;
}

bool MaskMatches(std::string_view mask, std::string_view name) {
  // A mask such as ";" is not blank yet holds no pattern, so it matches nothing.
  if (Trimmed(mask).empty()) return true;
  bool matches = false;
  ForEachPattern(mask, [&](std::string_view pattern) { matches = matches || NameMatches(pattern, name); });
  return matches;
}

void ScanExcludes::Add(std::string_view patterns) {
  // The index of this call. A slot is added even when no pattern follows, so that indexes keep
  // step with the calls.
  const std::size_t added = used_.size();
  used_.push_back(0);
  ForEachPattern(patterns, [&](std::string_view pattern) {
    if (pattern.find('/') == std::string_view::npos) {
      names_.push_back({std::string(pattern), added});
      return;
    }
    while (pattern.starts_with("./")) pattern.remove_prefix(2);
    while (pattern.starts_with('/')) pattern.remove_prefix(1);
    while (pattern.ends_with('/')) pattern.remove_suffix(1);
    // A pattern like "old/" counts as a path and ends up as the single part "old", which fits only
    // directly below the scanned folder.
    if (!pattern.empty()) paths_.push_back({PartsOf(pattern), added});
  });
}

bool ScanExcludes::Excludes(std::string_view relative) const {
  // Without a "/", npos + 1 wraps to 0 and the whole path is the name.
  const std::string_view name = relative.substr(relative.rfind('/') + 1);
  for (const NamePattern& pattern : names_)
    if (NameMatches(pattern.pattern, name)) return Used(pattern.added);
  if (paths_.empty()) return false;
  const std::vector<std::string> parts = PartsOf(relative);
  for (const PathPattern& pattern : paths_) {
    if (pattern.parts.size() != parts.size()) continue;
    std::size_t i = 0;
    while (i < parts.size() && NameMatches(pattern.parts[i], parts[i])) ++i;
    if (i == parts.size()) return Used(pattern.added);
  }
  return false;
}

std::vector<std::size_t> ScanExcludes::Unused() const {
  std::vector<std::size_t> unused;
  for (std::size_t added = 0; added < used_.size(); ++added)
    if (!used_[added]) unused.push_back(added);
  return unused;
}

void ScanDir(const std::string& directory, std::string_view mask, const ScanExcludes& excludes,
             const ScanHooks& hooks) {
  ScanFolder(directory, "", mask, excludes, hooks);
}

}  // namespace quillane
