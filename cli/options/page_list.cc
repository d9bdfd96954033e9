/*
 * Gathers the pages of a run into one compact list, source by source and in the order given,
 * without dropping duplicates. CollectPages hands each path to PageList::Add, straight from the
 * command line, from a list read as a stream, or from a scan's callback. Adding depends on the
 * path before, while reading an entry rebuilds it from the nearest whole path.
 */
#include "cli/options/page_list.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "engine/sys/io_error.h"
#include "engine/text/show_bytes.h"
#include "cli/options/usage_error.h"

namespace quillane {
namespace {

// A list may be a pipe (`--files-from <(find ...)`), so it is read as a
// stream, not through the engine's files, which take only regular files.
void ReadList(const std::string& path, char separator, PageList& pages, const CollectHooks& hooks) {
  // Standard input gets a deleter that does nothing, so it stays open; a list opened here is
  // closed on every way out, exceptions included.
  const bool standard_input = path == "-";
  if (standard_input && hooks.reading_terminal && ::isatty(STDIN_FILENO)) hooks.reading_terminal();
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
      standard_input ? stdin : std::fopen(path.c_str(), "rb"),
      standard_input ? [](std::FILE*) { return 0; } : std::fclose);
  if (!file) throw EInOutError::FromErrno(errno, path);
  // getdelim allocates and enlarges this buffer; the destructor frees it even when a UsageError
  // leaves the loop.
  struct Entry {
    char* bytes = nullptr;
    std::size_t room = 0;
    ~Entry() { std::free(bytes); }
  } entry;
  for (ssize_t n; (n = ::getdelim(&entry.bytes, &entry.room, separator, file.get())) > 0;) {
    std::string_view page(entry.bytes, static_cast<std::size_t>(n));
    // The last entry may lack its separator, so it is cut only where present. A CR before the line
    // feed stays in the path.
    if (page.back() == separator) page.remove_suffix(1);
    // No path holds a NUL: this is a list from find -print0 or the like.
    if (separator != '\0' && page.find('\0') != std::string_view::npos)
      throw UsageError((standard_input ? std::string("standard input") : ShowBytes(path)) +
                       " holds NUL bytes: for a list of NUL-separated paths (find -print0), give -0");
    if (!page.empty()) pages.Add(page);
  }
  // getdelim stops short of the end when the stream fails, or when the
  // entry outgrows the memory.
  if (std::ferror(file.get())) throw EInOutError::FromErrno(errno, path);
  if (!std::feof(file.get())) throw std::bad_alloc();
}

// Seven bits a byte, the high bit set on all but the last: 300 becomes AC 02.
void AppendNumber(std::string& bytes, std::size_t number) {
  for (; number >= 0x80; number >>= 7) bytes += static_cast<char>(0x80 | (number & 0x7f));
  bytes += static_cast<char>(number);
}

// Moves `at` past the number, so that calls follow one another. There is no bounds check: `at`
// must stand where AppendNumber began.
std::size_t TakeNumber(const char*& at) {
  std::size_t number = 0;
  for (unsigned shift = 0;; shift += 7) {
    const auto digit = static_cast<unsigned char>(*at++);
    number |= static_cast<std::size_t>(digit & 0x7f) << shift;
    if (digit < 0x80) return number;
  }
}

}  // namespace

// After "site/a.html", adding "site/b.html" stores 5, 6 and "b.html". A duplicate stores its
// length, 0 and no bytes.
void PageList::Add(std::string_view path) {
  std::size_t shared = 0;
  if (count_ % kWholeEvery == 0) {
    whole_.push_back(bytes_.size());
  } else {
    const std::size_t most = std::min(path.size(), last_.size());
    while (shared < most && path[shared] == last_[shared]) ++shared;
  }
  AppendNumber(bytes_, shared);
  AppendNumber(bytes_, path.size() - shared);
  bytes_.append(path.substr(shared));
  last_.assign(path);
  ++count_;
}

// `index` must be below size(). Entry 37 starts from whole path 32 and takes six rounds.
FileListEntry PageList::operator[](std::size_t index) const {
  FileListEntry entry;
  const char* at = bytes_.data() + whole_[index / kWholeEvery];
  for (std::size_t i = index - index % kWholeEvery; i <= index; ++i) {
    const std::size_t shared = TakeNumber(at);
    const std::size_t rest = TakeNumber(at);
    // Cuts the path before down to the shared part, which is never longer than that path.
    entry.path.resize(shared);
    entry.path.append(at, rest);
    at += rest;
  }
  return entry;
}

PageList CollectPages(const std::vector<PageSource>& sources, bool nul_separated,
                      const std::string& mask, const ScanExcludes& excludes,
                      const CollectHooks& hooks) {
  PageList pages;
  const ScanHooks scan = {.found = [&](const std::string& path) { pages.Add(path); },
                          .passed_over = hooks.passed_over,
                          .excluded = hooks.excluded};
  for (const PageSource& source : sources) {
    switch (source.kind) {
      case PageSource::kFile: pages.Add(source.path); break;
      case PageSource::kList: ReadList(source.path, nul_separated ? '\0' : '\n', pages, hooks); break;
      case PageSource::kScan:
        ScanDir(source.path, mask, excludes, scan);
        break;
    }
  }
  return pages;
}

}  // namespace quillane
