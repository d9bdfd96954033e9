#include "engine/sys/scan_dir.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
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

bool LessIgnoringCase(const std::string& a, const std::string& b) {
  const auto lower_less = [](char x, char y) {
    return static_cast<unsigned char>(Lower(x)) < static_cast<unsigned char>(Lower(y));
  };
  if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), lower_less)) return true;
  if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), lower_less)) return false;
  return a < b;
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
  if (Trimmed(mask).empty()) return true;
  while (true) {
    const std::size_t semicolon = mask.find(';');
    const std::string_view pattern = Trimmed(mask.substr(0, semicolon));
    // "*.*" is the habitual way to say every file, dot or not.
    if (!pattern.empty() && (pattern == "*.*" || PatternMatches(pattern, name))) return true;
    if (semicolon == std::string_view::npos) return false;
    mask.remove_prefix(semicolon + 1);
  }
}

void ScanDir(const std::string& directory, std::string_view mask,
             const std::function<void(const std::string& path)>& found,
             const std::function<void()>& before_each_entry,
             const std::function<void(const EInOutError& why)>& passed_over) {
  const std::string prefix = directory.ends_with('/') ? directory : directory + "/";
  for (const std::string& name : ListNames(directory)) {
    if (before_each_entry) before_each_entry();
    const std::string path = prefix + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
      if (passed_over) passed_over(EInOutError::FromErrno(errno, path));
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      try {
        ScanDir(path, mask, found, before_each_entry, passed_over);
      } catch (const EInOutError& error) {
        // An unreadable subdirectory is passed over; the rest is still listed.
        if (passed_over) passed_over(error);
      }
    } else if (S_ISREG(st.st_mode) && MaskMatches(mask, name)) {
      found(path);
    }
  }
}

}  // namespace quillane
