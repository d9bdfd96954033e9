/*
 * Expands the sources, in the order given, into one flat list of paths, where a page named twice
 * stays in twice.
 */
#include "page_list.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "engine/io_error.h"
#include "engine/scan_dir.h"

namespace quillane {
namespace {

// A list may be a pipe (`--files-from <(find ...)`), so it is read as a
// stream, not through the engine's files, which take only regular files.
void ReadList(const std::string& path, char separator, std::vector<std::string>& pages) {
  const bool standard_input = path == "-";
  // Standard input is not this function's to close, so its deleter does nothing; fclose is for a
  // file opened here.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
      standard_input ? stdin : std::fopen(path.c_str(), "rb"),
      standard_input ? [](std::FILE*) { return 0; } : std::fclose);
  if (!file) throw EInOutError::FromErrno(errno, path);
  std::string entry;
  // c is an int so that EOF stays distinct from byte 255.
  for (int c; (c = std::getc(file.get())) != EOF;) {
    if (c != separator) {
      entry += static_cast<char>(c);
      continue;
    }
    if (!entry.empty()) pages.push_back(std::move(entry));
    // A moved-from string has an unspecified value, so it is emptied before the next entry.
    entry.clear();
  }
  // getc returns EOF for a read error as well as at the end, so the two are told apart here.
  if (std::ferror(file.get())) throw EInOutError::FromErrno(errno, path);
  // The last entry may lack a separator.
  if (!entry.empty()) pages.push_back(std::move(entry));
}

}  // namespace

std::vector<std::string> CollectPages(const std::vector<PageSource>& sources, bool nul_separated,
                                      const std::string& mask) {
  std::vector<std::string> pages;
  for (const PageSource& source : sources) {
    switch (source.kind) {
      case PageSource::kFile: pages.push_back(source.path); break;
      case PageSource::kList: ReadList(source.path, nul_separated ? '\0' : '\n', pages); break;
      case PageSource::kScan:
        ScanDir(source.path, mask, [&](const std::string& path) { pages.push_back(path); });
        break;
    }
  }
  return pages;
}

}  // namespace quillane
