// Fuzz target: random file bytes, find texts and notices through the line
// reader and the streaming pass, each checked against a tiny reference of
// the line model written out here (with the tests' reference replacement);
// and the streaming pass that keeps line ends, with the plain and the
// every-form matcher and the year mode's, against the same pass over the
// file in one block.
//
// Input: [find length][notice length][block size][find][notice][file...];
// the bits above the lengths choose the every-form pass's encoding and
// line ends.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/forms/every_form.h"
#include "engine/forms/line_pass.h"
#include "engine/forms/rewrite_mode.h"
#include "engine/sys/io_buffer.h"
#include "engine/sys/posix_file.h"
#include "engine/text/line_reader.h"
#include "engine/text/line_writer.h"
#include "tests/engine/copy_loops.h"

namespace {

using quillane::testing::ReferenceReplaceFirst;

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

// Keeping line ends: LF, CR LF and CR each end a line.
std::string ReferenceKeepingEnds(const std::string& bytes, const std::string& find,
                                 const std::string& notice) {
  std::string out, line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') {
      line += bytes[i];
      continue;
    }
    const bool crlf = bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n';
    const bool active = find.find('\n') == std::string::npos;
    out += (active ? ReferenceReplaceFirst(line, find, notice) : line) + bytes.substr(i, crlf ? 2 : 1);
    line.clear();
    if (crlf) ++i;
  }
  const bool active = find.find('\n') == std::string::npos;
  return out + (active ? ReferenceReplaceFirst(line, find, notice) : line);
}

// One pass over the file read `block` bytes at a time.
std::string Pass(const std::string& path, std::size_t block, quillane::LineEnds ends,
                 const quillane::Matcher& matcher) {
  quillane::LineReader reader(quillane::OpenRegularForReading(path), block, ends);
  std::string out;
  quillane::LineWriter writer(out);
  quillane::CopyReplacingFirst(reader, writer, matcher);
  return out;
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
    expected += ReferenceReplaceFirst(line, find, notice) + "\r\n";
  }
  Check(quillane::testing::CopyStreaming(in, std::string(WorkDir()) + "/out", find, notice, block) == expected,
        "streaming pass");
  Check(quillane::testing::CopyLineByLine(in, std::string(WorkDir()) + "/whole", find, notice) == expected,
        "whole-line pass");

  using quillane::LineEnds;
  const std::string keeping = ReferenceKeepingEnds(bytes, find, notice);
  const bool cr_free = find.find('\r') == std::string::npos;
  Check(Pass(in, block, LineEnds::kKeep, quillane::PlainMatcher(find, notice, LineEnds::kKeep)) ==
            (cr_free ? keeping : bytes),
        "pass keeping line ends");
  static const char* const kEncodings[] = {"utf-8", "latin1", "iso-8859-2", "shift_jis"};
  const quillane::PageEncoding encoding = quillane::EncodingOfLabel(kEncodings[(data[0] >> 3) & 3]);
  const LineEnds ends = (data[1] >> 3) & 1 ? LineEnds::kKeep : LineEnds::kCrLf;
  const quillane::EveryFormMatcher every(find, notice, encoding, ends);
  Check(Pass(in, block, ends, every) == Pass(in, quillane::kIoBufferSize, ends, every),
        "every-form pass across block edges");
  // The find text as the head of notices brought up to a year, whose
  // matches may end where the block does.
  const quillane::RewriteMode years{.every_form = ((data[2] >> 6) & 1) != 0,
                                    .keep_line_ends = ends == LineEnds::kKeep, .years = 2026};
  const quillane::PageMatcher notices(find, "", years, encoding);
  Check(Pass(in, block, ends, notices.get()) == Pass(in, quillane::kIoBufferSize, ends, notices.get()),
        "year pass across block edges");
  return 0;
}
