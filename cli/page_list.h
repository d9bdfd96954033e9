// Where quillane-batch takes its pages from: files named on the command
// line, lists of paths (one a line, or NUL-separated), and directory scans.
#pragma once

#include <string>
#include <vector>

namespace quillane {

// The pages that the window's "Scan Directory..." would list by default.
inline constexpr char kDefaultScanMask[] = "*.html;*.htm;*.asp;*.css;*.jsp";

struct PageSource {
  enum Kind { kFile, kList, kScan } kind;
  std::string path;  // the file, the list ("-" for standard input), the folder
};

// The paths of every source in turn. A list holds one path per line (or per
// NUL with `nul_separated`), taken as bytes; empty entries are passed over.
// A scan lists the folder's tree as the window's directory scan does, with
// `mask`. Raises EInOutError when a list or a folder cannot be read.
std::vector<std::string> CollectPages(const std::vector<PageSource>& sources, bool nul_separated,
                                      const std::string& mask);

}  // namespace quillane
