// Keeping each line's end: LF, CR LF and CR each end a line, every line goes
// back with its own end, and the first match in each line is replaced, with
// block edges anywhere in the file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/forms/line_pass.h"
#include "engine/sys/io_buffer.h"
#include "engine/text/line_reader.h"
#include "engine/text/line_writer.h"
#include "tests/support.h"

namespace quillane {
namespace {

using testing::TempDir;
using testing::WriteFile;

// The file through one pass that keeps line ends, read `block` bytes at a time.
std::string CopyKeeping(const std::string& path, std::size_t block, std::string_view find,
                        std::string_view notice, PassCounts* counts = nullptr) {
  // Reader and matcher get the same mode, so a LF alone ends a line for both; in the CR LF mode it
  // would be an ordinary byte of the line.
  LineReader reader(OpenRegularForReading(path), block, LineEnds::kKeep);
  std::string out;
  // The writer fills `out` in memory and is not closed here, so the pass must have delivered all
  // its bytes by the time it returns.
  LineWriter writer(out);
  const PassCounts c =
      CopyReplacingFirst(reader, writer, PlainMatcher(find, notice, LineEnds::kKeep));
  if (counts != nullptr) *counts = c;
  // When ends become CR LF, this counter takes in lone CRs and a missing last end; a pass that
  // keeps ends changes none, so it stays 0 whatever the page.
  EXPECT_EQ(reader.other_line_ends(), 0u);
  return out;
}

TEST(KeepLineEnds, EveryLineGoesBackWithItsOwnEnd) {
  struct Case {
    std::string name, in, find, notice, out;
    // Counts the lines in which a match was replaced, not the occurrences: "XXX\nXX\n" holds five
    // X but gives 2.
    std::uint64_t replacements;
  };
  const std::vector<Case> cases = {
      {"empty file", "", "X", "Y", "", 0},
      {"LF lines", "X X\nX\n", "X", "Y", "Y X\nY\n", 2},
      {"CR LF lines", "X X\r\nX\r\n", "X", "Y", "Y X\r\nY\r\n", 2},
      {"lone CR lines", "X\rX\r", "X", "Y", "Y\rY\r", 2},
      {"mixed ends", "X\nX\r\nX\rX", "X", "Y", "Y\nY\r\nY\rY", 4},
      {"no end at the end stays so", "a\nX", "X", "Y", "a\nY", 1},
      {"LF CR is two ends", "X\n\rX", "X", "Y", "Y\n\rY", 2},
      {"CR CR LF", "X\r\r\nX", "X", "Y", "Y\r\r\nY", 2},
      {"empty lines", "\n\r\n\r\n", "X", "Y", "\n\r\n\r\n", 0},
      {"no match: the same bytes", "a\nb\rc\r\nd", "X", "Y", "a\nb\rc\r\nd", 0},
      {"a find text with a LF never matches", "a\nb\n", "a\nb", "Y", "a\nb\n", 0},
      {"a CR at the very end", "X\r", "X", "Y", "Y\r", 1},
      {"a long find text held across blocks", "..(c) 2002\n(c) 2002", "(c) 2002", "(c) 2003",
       "..(c) 2003\n(c) 2003", 2},
      {"the first in each line, once", "XXX\nXX\n", "X", "Y", "YXX\nYX\n", 2},
  };
  TempDir dir;
  for (const Case& c : cases) {
    WriteFile(dir / "in", c.in);
    // In "X\nX\r\nX\rX", blocks of 2 leave a CR last in one block and its LF first in the next,
    // and the pair must still be one end.
    for (const std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5},
                                    kIoBufferSize}) {
      PassCounts counts;
      EXPECT_EQ(CopyKeeping(dir / "in", block, c.find, c.notice, &counts), c.out)
          << c.name << ", blocks of " << block;
      EXPECT_EQ(counts.replacements, c.replacements) << c.name << ", blocks of " << block;
    }
  }
}

TEST(KeepLineEnds, SplitsLinesAtEachKindOfEnd) {
  TempDir dir;
  WriteFile(dir / "in", "a\nb\r\nc\rd");
  // The first CR is the fourth byte, so blocks of 4 cut the CR LF in two; taken as two ends, it
  // would put an empty line between "b" and "c".
  for (const std::size_t block : {std::size_t{1}, std::size_t{4}, kIoBufferSize}) {
    LineReader reader(OpenRegularForReading(dir / "in"), block, LineEnds::kKeep);
    std::vector<std::string> lines;
    while (!reader.AtEnd()) lines.push_back(reader.ReadLine());
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "d"})) << block;
  }
}

// A match replaced by the same bytes still counts in `replacements` but not in `changing`, which
// tells a page with matches from one that really needs new bytes.
TEST(KeepLineEnds, CountsReplacementsThatChangeNothing) {
  TempDir dir;
  WriteFile(dir / "in", "X\nX\n");
  PassCounts same, other;
  CopyKeeping(dir / "in", kIoBufferSize, "X", "X", &same);
  CopyKeeping(dir / "in", kIoBufferSize, "X", "Y", &other);
  EXPECT_EQ(same.replacements, 2u);
  EXPECT_EQ(same.changing, 0u);
  EXPECT_EQ(other.changing, 2u);
}

}  // namespace
}  // namespace quillane
