// The physical floor of the batch: the same file operations with the same
// system calls and block size, but no line processing. Each FILE is opened
// and locked, copied into a new scratch copy, which is flushed and named (and
// its folder flushed), copied back over itself keeping its inode, cut to
// length, flushed, and the scratch copy deleted.
//
//   quillane-floor [--no-sync] FILE...

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/io_error.h"
#include "engine/posix_file.h"
#include "engine/scratch_copy.h"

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
  page.Close();
}

}  // namespace

int main(int argc, char** argv) {
  bool sync = true;
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "--no-sync") == 0) {
    sync = false;
    first = 2;
  }
  auto buffer = std::make_unique_for_overwrite<char[]>(kIoBufferSize);
  try {
    for (int i = first; i < argc; ++i) RoundTrip(argv[i], sync, buffer.get());
  } catch (const EInOutError& e) {
    std::fprintf(stderr, "quillane-floor: %s: %s\n", e.path().c_str(), e.what());
    return 1;
  }
  return 0;
}
