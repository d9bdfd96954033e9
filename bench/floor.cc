// The physical floor of the batch: the same file operations with the same
// system calls and block size, but no line processing. Each FILE is opened
// and locked, copied into a new scratch copy, which is flushed and named (and
// its folder flushed), copied back over itself keeping its inode, cut to
// length, flushed, and the scratch copy deleted (and its folder flushed).
//
//   quillane-floor [--no-sync] [--group N [--no-overlap]] [--files-from LIST] FILE...
//
// One page at a time by default. With --group, pages are taken in groups of
// up to N (and 64 MiB) as the batch takes them, sharing their flushes (made
// from a pool of 31 threads and this one), the group's scratch copies
// removed side by side while the next group's pages are copied, or, with
// --no-overlap, before.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/rewrite/flush_step.h"
#include "engine/rewrite/removal.h"
#include "engine/rewrite/scratch_copy.h"
#include "engine/sys/io_buffer.h"
#include "engine/sys/io_error.h"
#include "engine/sys/posix_file.h"
#include "engine/sys/worker_pool.h"

namespace {

using namespace quillane;

std::uint64_t Copy(FileHandle& from, FileHandle& to, char* buffer) {
  std::uint64_t total = 0;
  for (std::size_t n; (n = from.ReadSome(buffer, kIoBufferSize)) > 0; total += n)
    to.WriteAll(buffer, n);
  return total;
}

void RoundTrip(const std::string& path, bool sync, char* buffer) {
  FileHandle page = OpenForRewrite(path);
  ScratchCopy scratch(std::make_shared<Folder>(Folder::Of(path)), path);
  Copy(page, scratch.file(), buffer);
  if (sync) scratch.file().Sync();
  scratch.Name();
  if (sync) scratch.folder().handle().Sync();
  scratch.file().Rewind();
  page.Rewind();
  page.Truncate(Copy(scratch.file(), page, buffer));
  if (sync) page.Sync();
  scratch.Remove();
  if (sync) scratch.folder().handle().Sync();
  page.Close();
}

// Fails on any flush that failed.
void FlushAllOrFail(WorkerPool& pool, const std::vector<FileHandle*>& files) {
  for (const std::exception_ptr& failure : FlushAll(pool, files))
    if (failure != nullptr) std::rethrow_exception(failure);
}

class GroupedFloor {
 public:
  GroupedFloor(std::size_t group, bool sync, bool overlap, char* buffer)
      : group_(group), sync_(sync), overlap_(overlap), buffer_(buffer) {}
  ~GroupedFloor() { pool_.Wait(); }

  void Add(const std::string& path) {
    Page page;
    page.file = OpenForRewrite(path);
    std::shared_ptr<Folder>& folder = folders_[Folder::Of(path)];
    if (folder == nullptr) folder = std::make_shared<Folder>(Folder::Of(path));
    page.folder = folder;
    page.scratch = std::make_unique<ScratchCopy>(folder, path);
    bytes_ += Copy(page.file, page.scratch->file(), buffer_);
    pages_.push_back(std::move(page));
    if (pages_.size() >= group_ || bytes_ >= (64 << 20)) RunGroup();
  }

  void Finish() {
    RunGroup();
    removal_.Wait();
  }

 private:
  struct Page {
    FileHandle file;
    std::shared_ptr<Folder> folder;
    std::unique_ptr<ScratchCopy> scratch;
  };

  void RunGroup() {
    removal_.Wait();
    leftovers_.clear();
    std::vector<FileHandle*> scratch_files, folder_files, page_files;
    for (Page& page : pages_) scratch_files.push_back(&page.scratch->file());
    for (auto& [path, folder] : folders_) folder_files.push_back(&folder->handle());
    if (sync_) FlushAllOrFail(pool_, scratch_files);
    for (Page& page : pages_) page.scratch->Name();
    if (sync_) FlushAllOrFail(pool_, folder_files);
    for (Page& page : pages_) {
      page.scratch->file().Rewind();
      page.file.Rewind();
      page.file.Truncate(Copy(page.scratch->file(), page.file, buffer_));
      page_files.push_back(&page.file);
    }
    if (sync_) FlushAllOrFail(pool_, page_files);
    for (Page& page : pages_) {
      page.file.Close();
      auto [name, path] = page.scratch->Disown();
      leftovers_.push_back({page.folder, std::move(name), std::move(path)});
    }
    pages_.clear();
    folders_.clear();
    bytes_ = 0;
    removal_.Start(leftovers_);
    if (!overlap_) removal_.Wait();
  }

  const std::size_t group_;
  const bool sync_, overlap_;
  char* const buffer_;
  std::vector<Page> pages_;
  std::map<std::string, std::shared_ptr<Folder>> folders_;
  std::uint64_t bytes_ = 0;
  WorkerPool pool_{31};
  Removal removal_{pool_};
  std::vector<Leftover> leftovers_;
};

}  // namespace

int main(int argc, char** argv) {
  bool sync = true, overlap = true;
  std::size_t group = 0;
  std::vector<std::string> files;
  int first = 1;
  for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; ++first) {
    if (std::strcmp(argv[first], "--no-sync") == 0) {
      sync = false;
    } else if (std::strcmp(argv[first], "--no-overlap") == 0) {
      overlap = false;
    } else if (std::strcmp(argv[first], "--group") == 0 && first + 1 < argc) {
      group = std::strtoul(argv[++first], nullptr, 10);
    } else if (std::strcmp(argv[first], "--files-from") == 0 && first + 1 < argc) {
      std::ifstream list(argv[++first]);
      for (std::string line; std::getline(list, line);) files.push_back(line);
    } else {
      std::fprintf(stderr, "quillane-floor: unknown option %s\n", argv[first]);
      return 2;
    }
  }
  files.insert(files.end(), argv + first, argv + argc);
  auto buffer = std::make_unique_for_overwrite<char[]>(kIoBufferSize);
  try {
    if (group == 0) {
      for (const std::string& file : files) RoundTrip(file, sync, buffer.get());
    } else {
      GroupedFloor floor(group, sync, overlap, buffer.get());
      for (const std::string& file : files) floor.Add(file);
      floor.Finish();
    }
  } catch (const EInOutError& e) {
    std::fprintf(stderr, "quillane-floor: %s: %s\n", e.path().c_str(), e.what());
    return 1;
  }
  return 0;
}
