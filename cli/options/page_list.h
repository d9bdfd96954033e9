// Where quillane-batch takes its pages from: files named on the command
// line, lists of paths (one a line, or NUL-separated), and directory scans.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/run/replace_batch.h"
#include "engine/sys/scan_dir.h"

namespace quillane {

// The pages that the window's "Scan Directory..." would list by default.
inline constexpr char kDefaultScanMask[] = "*.html;*.htm;*.asp;*.css;*.jsp";

struct PageSource {
  enum Kind { kFile, kList, kScan } kind;
  std::string path;  // the file, the list ("-" for standard input), the folder
};

// The pages of a run, every one checked, kept compactly: a whole site's list
// of a million pages takes a few megabytes. Each path is kept as the bytes
// it shares with the one before and the rest, and every 16th path whole, so
// that any entry is found from the whole path before it in a few steps.
class PageList : public FileList {
 public:
  void Add(std::string_view path);
  std::size_t size() const override { return count_; }
  FileListEntry operator[](std::size_t index) const override;

 private:
  static constexpr std::size_t kWholeEvery = 16;
  // Per path: how many bytes it shares with the path before and how many
  // follow (each a base-128 number, low digits first), then those bytes.
  std::string bytes_;
  std::vector<std::uint64_t> whole_;  // where each 16th path begins
  std::string last_;                  // the path added last
  std::size_t count_ = 0;
};

class EInOutError;

// What collecting the pages tells on the way.
struct CollectHooks {
  // A scan passed over an entry it could not look at or a folder it could
  // not read (the failure names it).
  std::function<void(const EInOutError& why)> passed_over;
  // A scan left out an entry, as `excludes` say.
  std::function<void(const std::string& path)> excluded;
  // A list is about to be read from standard input, which is a terminal.
  std::function<void()> reading_terminal;
};

// The paths of every source in turn. A list holds one path per line (or per
// NUL with `nul_separated`), taken as bytes; empty entries are passed over.
// A scan lists the folder's tree as the window's directory scan does, with
// `mask` and `excludes`. Raises EInOutError when a list or a folder cannot be read, and
// UsageError for a list of lines that holds a NUL byte (a NUL-separated
// list read without `nul_separated`).
PageList CollectPages(const std::vector<PageSource>& sources, bool nul_separated,
                      const std::string& mask, const ScanExcludes& excludes,
                      const CollectHooks& hooks = {});

}  // namespace quillane
