// Fuzz target: random file bytes, find texts and notices through the line
// reader, ReplaceFirst and the streaming pass, each checked against a tiny
// reference of the line model written out here.
//
// Input: [find length][notice length][block size][find][notice][file...]

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/line_reader.h"
#include "engine/posix_file.h"
#include "engine/replace_first.h"
#include "tests/engine/copy_loops.h"

namespace {

// A CR ends a line and takes a LF right after it along; every other byte
// belongs to the line. Bytes after the last line end form one more line.
std::vector<std::string> ReferenceLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r') {
      line += bytes[i];
      open = true;
      continue;
    }
    lines.push_back(line);
    line.clear();
    open = false;
    if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
  }
  if (open) lines.push_back(line);
  return lines;
}

std::string ReferenceReplaceFirst(const std::string& line, const std::string& find,
                                  const std::string& notice) {
  if (find.empty()) return line;
  for (std::size_t at = 0; at + find.size() <= line.size(); ++at)
    if (line.compare(at, find.size(), find) == 0)
      return line.substr(0, at) + notice + line.substr(at + find.size());
  return line;
}

// A folder in memory where there is one (flushes cost nothing there),
// removed at exit. Plain storage, so it outlives the exit handlers.
char work_dir[64];

const char* WorkDir() {
  if (work_dir[0] == '\0') {
    std::snprintf(work_dir, sizeof work_dir, "%s/quillane-fuzz-XXXXXX",
                  ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    if (::mkdtemp(work_dir) == nullptr) std::abort();
    std::atexit([] {
      for (const char* name : {"/in", "/out", "/whole"})
        ::unlink((std::string(work_dir) + name).c_str());
      ::rmdir(work_dir);
    });
  }
  return work_dir;
}

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "mismatch: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t find_size = data[0] % 8, notice_size = data[1] % 8;
  const std::size_t block = data[2] == 0 ? quillane::kIoBufferSize : data[2] % 64 + 1;
  if (size < 3 + find_size + notice_size) return 0;
  const char* p = reinterpret_cast<const char*>(data) + 3;
  const std::string find(p, find_size);
  const std::string notice(p + find_size, notice_size);
  const std::string bytes(p + find_size + notice_size, size - 3 - find_size - notice_size);

  const std::string in = std::string(WorkDir()) + "/in";
  std::FILE* f = std::fopen(in.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);

  const std::vector<std::string> lines = ReferenceLines(bytes);
  std::vector<std::string> read;
  quillane::LineReader reader(quillane::OpenRegularForReading(in), block);
  while (!reader.AtEnd()) read.push_back(reader.ReadLine());
  reader.Close();
  Check(read == lines, "lines read");

  std::string expected;
  for (const std::string& line : lines) {
    const std::string replaced = ReferenceReplaceFirst(line, find, notice);
    Check(quillane::ReplaceFirst(line, find, notice) == replaced, "ReplaceFirst");
    expected += replaced + "\r\n";
  }
  Check(quillane::testing::CopyStreaming(in, std::string(WorkDir()) + "/out", find, notice, block) == expected,
        "streaming pass");
  Check(quillane::testing::CopyLineByLine(in, std::string(WorkDir()) + "/whole", find, notice) == expected,
        "whole-line pass");
  return 0;
}
