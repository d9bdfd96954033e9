// The line model, byte for byte: how files split into lines and how they come
// back when copied, through both the whole-line interface and the streaming
// pass that the batch uses.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <string>
#include <vector>

#include "engine/forms/line_pass.h"
#include "engine/sys/io_buffer.h"
#include "engine/sys/io_error.h"
#include "engine/text/line_reader.h"
#include "engine/text/line_writer.h"
#include "engine/text/write_behind.h"
#include "tests/engine/copy_loops.h"
#include "tests/support.h"

namespace quillane {
namespace {

using testing::CopyLineByLine;
using testing::CopyStreaming;
using testing::ReadFile;
using testing::ReferenceReplaceFirst;
using testing::TempDir;
using testing::WriteFile;

// The lines of a file, and how many of them end otherwise than in CR LF.
std::vector<std::string> LinesOf(const std::string& path, std::uint64_t* other_ends = nullptr) {
  LineReader reader = OpenForReading(path);
  std::vector<std::string> lines;
  while (!AtEnd(reader)) lines.push_back(ReadLine(reader));
  if (other_ends != nullptr) *other_ends = reader.other_line_ends();
  Close(reader);
  return lines;
}

struct SplitCase {
  std::string name;
  std::string bytes;
  std::vector<std::string> lines;
  std::uint64_t other_ends;  // lone CRs and a missing last line end
};

TEST(LineReader, SplitsLinesAtCarriageReturns) {
  const std::string big(kIoBufferSize - 1, 'a');
  const std::string huge(3 * kIoBufferSize + 12345, 'h');
  const std::vector<SplitCase> cases = {
      {"empty file", "", {}, 0},
      {"CR LF lines", "a\r\nb\r\n", {"a", "b"}, 0},
      {"last line without end", "a\r\nb", {"a", "b"}, 1},
      {"lone CR", "a\rb", {"a", "b"}, 2},
      {"CR CR LF gives an empty second line", "a\r\r\nb", {"a", "", "b"}, 2},
      {"LF CR: the LF stays in the line", "a\n\rb", {"a\n", "b"}, 2},
      {"LF alone is an ordinary byte", "a\nb\n", {"a\nb\n"}, 1},
      {"NUL and 0x1A are ordinary bytes", std::string("a\0b\x1a" "c\r\nd", 8), {std::string("a\0b\x1a" "c", 5), "d"}, 1},
      {"only line ends", "\r\n\r\r\n", {"", "", ""}, 1},
      {"CR at the very end", "a\r", {"a"}, 1},
      {"CR LF split across two blocks", big + "\r\nb", {big, "b"}, 1},
      {"CR then other byte across two blocks", big + "\rb", {big, "b"}, 2},
      {"CR at the end of the last block", big + "\r", {big}, 1},
      {"a line longer than the buffer", huge + "\r\nend", {huge, "end"}, 1},
  };
  TempDir dir;
  for (const auto& c : cases) {
    WriteFile(dir / "in", c.bytes);
    std::uint64_t other_ends = 0;
    EXPECT_EQ(LinesOf(dir / "in", &other_ends), c.lines) << c.name;
    EXPECT_EQ(other_ends, c.other_ends) << c.name;
  }
}

struct CopyCase {
  std::string name;
  std::string in;
  std::string out;
};

TEST(LineCopy, WritesCarriageReturnLineFeedAfterEveryLine) {
  const std::string long_line(300 * 1024, 'x');
  const std::vector<CopyCase> cases = {
      {"empty file stays empty", "", ""},
      {"CR LF file unchanged", "a\r\nb\r\n", "a\r\nb\r\n"},
      {"lone CR becomes CR LF", "a\rb\r", "a\r\nb\r\n"},
      {"last line gains CR LF", "a\r\nb", "a\r\nb\r\n"},
      {"LF file gains one CR LF at the end", "a\nb\nc\n", "a\nb\nc\n\r\n"},
      {"CR CR LF", "a\r\r\nb\r\n", "a\r\n\r\nb\r\n"},
      {"LF CR", "a\n\rb", "a\n\r\nb\r\n"},
      {"NUL survives", std::string("a\0b\r\n", 5), std::string("a\0b\r\n", 5)},
      {"0x1A and all after it survive", "a\x1a" "b\r\nc\r\n", "a\x1a" "b\r\nc\r\n"},
      {"a long line comes back whole", long_line + "\r\n", long_line + "\r\n"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    WriteFile(dir / "in", c.in);
    EXPECT_EQ(CopyLineByLine(dir / "in", dir / "whole", "", ""), c.out) << c.name;
    EXPECT_EQ(CopyStreaming(dir / "in", dir / "streamed", "", ""), c.out) << c.name;
  }
}

struct LinesCase {
  std::string name;
  std::string bytes;
  LineEnds ends;
  std::size_t limit;  // where, from the start, the lines must end before
  std::string lines;  // the piece's bytes; its end is CR LF (kKeep: its own)
  std::string end;    // "" when no line is read
  std::string next;   // the piece read after it
  bool end_follows = true;    // the last line's end is CR LF (kKeep: any)
  bool lone_within = false;   // lines within the piece end in a lone CR
};

TEST(LineReader, ReadsWholeLinesBeforeALimitAtOnce) {
  const std::vector<LinesCase> cases = {
      {"the lines before the limit's line", "a\r\nb\r\nc\r\n", LineEnds::kCrLf, 7, "a\r\nb", "\r\n", "c"},
      {"a limit at a line's start", "a\r\nb\r\n", LineEnds::kCrLf, 3, "a", "\r\n", "b"},
      {"none before the first line end", "ab\r\n", LineEnds::kCrLf, 2, "", "", "ab"},
      {"a limit on the LF of a CR LF, which goes with its CR", "a\r\nb", LineEnds::kCrLf, 2, "a", "\r\n", "b"},
      {"LF alone stays in a line", "a\nb\r\nc", LineEnds::kCrLf, 6, "a\nb", "\r\n", "c"},
      {"lone CRs within", "a\r\nb\rc\r\nd", LineEnds::kCrLf, 9, "a\r\nb\rc", "\r\n", "d", true, true},
      {"the last line ends in a lone CR", "a\r\nb\rc", LineEnds::kCrLf, 6, "a\r\nb", "\r\n", "c", false},
      {"a CR that ends the block ends the last line", "a\rb\r", LineEnds::kCrLf, 4, "a\rb", "\r\n", "", false, true},
      {"kept ends: any, up to a LF", "a\rb\nc\r\nd\ne", LineEnds::kKeep, 10, "a\rb\nc\r\nd", "\n", "e"},
      {"kept ends: a last LF alone", "a\r\nb\nc", LineEnds::kKeep, 6, "a\r\nb", "\n", "c"},
      {"kept ends: up to a lone CR after the last LF", "a\nb\rc\rd", LineEnds::kKeep, 6, "a\nb\rc", "\r", "d"},
      {"kept ends: not a CR whose LF is at the limit", "a\rb\r\nc", LineEnds::kKeep, 4, "a", "\r", "b"},
      {"kept ends: not a CR that ends the block", "a\rb\r", LineEnds::kKeep, 4, "a", "\r", "b"},
      {"kept ends: none without an end", "ab\rc", LineEnds::kKeep, 2, "", "", "ab"},
  };
  for (const auto& c : cases) {
    LineReader reader(c.bytes, c.ends);
    ASSERT_FALSE(reader.AtEnd()) << c.name;
    const LinePiece lines = reader.ReadLinesBefore(reader.rest_of_block().data() + c.limit);
    EXPECT_EQ(lines.ends_line, !c.end.empty()) << c.name;
    EXPECT_EQ(lines.bytes, c.lines) << c.name;
    EXPECT_EQ(lines.end, c.end) << c.name;
    if (lines.ends_line) {
      EXPECT_EQ(lines.end_follows, c.end_follows) << c.name;
    }
    EXPECT_EQ(lines.lone_crs_within, c.lone_within) << c.name;
    EXPECT_EQ(reader.ReadPiece().bytes, c.next) << c.name;
  }
}

// Past kWrittenBehindFrom, a file is written behind on threads of their own:
// a large one comes back as one written in the caller's thread would, lone
// CRs, lines longer than a block and (in small reads) many thousand blocks
// included, and cut where its old contents were longer.
TEST(LineCopy, ALargeFileComesBackAsASmallOneWould) {
  std::string in, out;
  for (int i = 0; in.size() < 2 * kWrittenBehindFrom + 12345; ++i) {
    const std::string line = i % 997 == 0 ? std::string(kIoBufferSize + 7, 'L')
                                          : "<p>" + std::to_string(i) + " (c) 2002 Acme (c) 2002</p>";
    in += line + (i % 13 == 0 ? "\r" : "\r\n");
    out += ReferenceReplaceFirst(line, "(c) 2002", "(c) 2003") + "\r\n";
  }
  in += "last";
  out += "last\r\n";
  TempDir dir;
  WriteFile(dir / "in", in);
  for (const std::size_t block_size : {kIoBufferSize, std::size_t{4096}}) {
    WriteFile(dir / "out", std::string(out.size() + kIoBufferSize + 1, 'o'));
    EXPECT_EQ(CopyStreaming(dir / "in", dir / "out", "(c) 2002", "(c) 2003", block_size), out) << block_size;
  }
  EXPECT_EQ(CopyLineByLine(dir / "in", dir / "whole", "(c) 2002", "(c) 2003"), out);
}

// A write that fails on the writing thread fails the writer, and the file
// written over then holds exactly what reached it, cut there.
TEST(LineWriter, AFailingWriteBehindLeavesWhatReachedTheFile) {
  constexpr rlim_t kLimit = 2 * kWrittenBehindFrom + 1000;
  TempDir dir;
  WriteFile(dir / "out", std::string(4 * kWrittenBehindFrom, 'o'));
  const std::string line(99, 'x');
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  const rlimit limit{kLimit, old_limit.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  int error = 0;
  try {
    LineWriter writer = CreateForWriting(dir / "out");
    for (std::uint64_t i = 0; i < 3 * kWrittenBehindFrom / (line.size() + 2); ++i) WriteLine(writer, line);
    Close(writer);
  } catch (const EInOutError& e) {
    error = e.host_errno();
  }
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(error, EFBIG);
  const std::string written = ReadFile(dir / "out");
  EXPECT_EQ(written.size(), kLimit);
  std::string expected;
  while (expected.size() < written.size()) expected += line + "\r\n";
  EXPECT_EQ(written, expected.substr(0, written.size()));
}

TEST(LineWriter, ReplacesLongerOldContents) {
  TempDir dir;
  WriteFile(dir / "out", std::string(100000, 'o'));
  LineWriter writer = CreateForWriting(dir / "out");
  WriteLine(writer, "new");
  Close(writer);
  EXPECT_EQ(ReadFile(dir / "out"), "new\r\n");
}

TEST(LineReader, ReportsMissingFileAndMissingDirectory) {
  TempDir dir;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {dir / "missing.html", "File not found"},
      {dir / "no-such-dir/page.html", "Invalid filename"},
      {"", "Invalid filename"},
  };
  for (const auto& [path, message] : cases) {
    try {
      OpenForReading(path);
      ADD_FAILURE() << path << " opened";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.what(), message) << path;
      EXPECT_EQ(e.path(), path);
    }
  }
}

}  // namespace
}  // namespace quillane
