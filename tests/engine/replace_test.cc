// The batch's pass replaces the first occurrence in each line, and it is
// checked against the whole-line copy loop on inputs built to put
// occurrences across the reader's block edges.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/forms/line_pass.h"
#include "engine/sys/io_buffer.h"
#include "engine/text/line_reader.h"
#include "engine/text/line_writer.h"
#include "tests/engine/copy_loops.h"
#include "tests/support.h"

namespace quillane {
namespace {

using testing::CopyLineByLine;
using testing::CopyStreaming;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// A page of one line without a line end, through the batch's pass: the
// line replaced, then the CR LF it gets as a last line.
std::string PassOverOneLine(std::string_view line, std::string_view find, std::string_view notice) {
  LineReader reader(line);
  std::string out;
  LineWriter writer(out);
  CopyReplacingFirst(reader, writer, find, notice);
  return out;
}

TEST(CopyReplacingFirst, ReplacesOnlyTheFirstOccurrenceInALine) {
  struct Case {
    std::string line, find, notice, result;
  };
  const std::string far(400 * 1024, '.');
  const std::vector<Case> cases = {
      {"(c) 2002 Acme", "2002", "2003", "(c) 2003 Acme"},
      {"X X X", "X", "Y", "Y X X"},
      {"abc", "", "Z", "abc"},
      {"", "a", "Z", "", },
      {"abc", "abcd", "Z", "abc"},
      {"abc", "abc", "", ""},
      {"aaa", "aa", "b", "ba"},
      {"X", "X", "aXb", "aXb"},
      {"Copyright", "copyright", "Z", "Copyright"},
      {std::string("a\0b", 3), std::string("\0", 1), "-", "a-b"},
      {"\xc2\xa9 2002", "\xc2\xa9 2002", "\xc2\xa9 2003", "\xc2\xa9 2003"},
      {far + "2002" + far, "2002", "2003", far + "2003" + far},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PassOverOneLine(c.line, c.find, c.notice), c.line.empty() ? "" : c.result + "\r\n")
        << c.line.substr(0, 40);
}

TEST(CopyReplacingFirst, MatchesTheWholeLineLoopAcrossBlockEdges) {
  TempDir dir;
  const std::string find = "XYXYZ";
  // An occurrence, or a near miss, starting every place around the edge of
  // the first block, inside one long line and at the start of a new line.
  for (std::size_t back = 0; back <= find.size() + 1; ++back) {
    for (const std::string& near : {find, std::string("XYXY") + "XYZ", std::string("XYXY")}) {
      std::string bytes(kIoBufferSize - back, 'a');
      bytes += near + "b" + find + "\r\n" + find + "\r";
      WriteFile(dir / "in", bytes);
      EXPECT_TRUE(testing::SameBytes(CopyLineByLine(dir / "in", dir / "w", find, "[N]"),
                                     CopyStreaming(dir / "in", dir / "s", find, "[N]")))
          << "back " << back << " near " << near;
    }
  }
}

TEST(CopyReplacingFirst, MatchesTheWholeLineLoopOnRandomFiles) {
  TempDir dir;
  std::mt19937 random(20031222);
  const std::string alphabet = std::string("abXY\r\n\0", 7);
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"X", "Y"}, {"XY", ""}, {"XYX", "aXYXb"}, {"aXb", "XaXbX"}, {"X\rY", "Z"}, {"", "Q"},
      {std::string("\0X", 2), "n"}};
  for (int round = 0; round < 40; ++round) {
    const std::size_t size =
        round % 4 == 0 ? kIoBufferSize * 2 + random() % 5000 : random() % 3000;
    // Long runs without CR in some rounds, so lines span blocks.
    const std::size_t cr_weight = round % 3 == 0 ? 0 : 1;
    std::string bytes(size, 'a');
    for (auto& b : bytes) {
      const char c = alphabet[random() % alphabet.size()];
      b = (c == '\r' && cr_weight == 0 && random() % 5000 != 0) ? 'a' : c;
    }
    WriteFile(dir / "in", bytes);
    for (const auto& [find, notice] : texts) {
      const std::string expected = CopyLineByLine(dir / "in", dir / "w", find, notice);
      ASSERT_TRUE(testing::SameBytes(expected, CopyStreaming(dir / "in", dir / "s", find, notice)))
          << "round " << round << " find " << find;
      if (size < 5000) {
        for (std::size_t block = 1; block <= 7; ++block)
          ASSERT_TRUE(
              testing::SameBytes(expected, CopyStreaming(dir / "in", dir / "s", find, notice, block)))
              << "round " << round << " find " << find << " block " << block;
      }
    }
  }
}

}  // namespace
}  // namespace quillane
