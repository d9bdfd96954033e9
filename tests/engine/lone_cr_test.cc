// Lines that end in a lone CR, which the pass takes many at a time: the copy
// and its figures are those of a plain line-at-a-time model of the same
// rules, in both line models, with the reader's block edges on every kind
// of line end.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/forms/line_pass.h"
#include "engine/sys/io_buffer.h"
#include "engine/text/byte_tap.h"
#include "engine/text/line_reader.h"
#include "engine/text/line_writer.h"
#include "tests/engine/copy_loops.h"
#include "tests/support.h"

namespace quillane {
namespace {

using testing::ReadFile;
using testing::ReferenceReplaceFirst;
using testing::SameBytes;
using testing::TempDir;
using testing::WriteFile;

struct Copy {
  std::string bytes;
  std::uint64_t replacements = 0;
  std::uint64_t other_ends = 0;  // line ends the copy changed
};

// The copy line by line, as the line model says: a CR ends a line (with
// the LF right after it); keeping ends, a LF alone does too. The default
// writes every end as CR LF, a missing last one included.
Copy Reference(const std::string& page, const std::string& find, const std::string& notice,
               LineEnds ends) {
  const bool keep = ends == LineEnds::kKeep;
  Copy copy;
  for (std::size_t at = 0; at < page.size();) {
    std::size_t stop = page.find_first_of(keep ? "\r\n" : "\r", at);
    std::size_t end_size = 0;
    if (stop == std::string::npos) {
      stop = page.size();
    } else {
      end_size = page.compare(stop, 2, "\r\n") == 0 ? 2 : 1;
    }
    const std::string line = page.substr(at, stop - at);
    copy.bytes += ReferenceReplaceFirst(line, find, notice);
    copy.bytes += keep ? page.substr(stop, end_size) : "\r\n";
    copy.replacements += line.find(find) != std::string::npos;
    copy.other_ends += !keep && end_size != 2;
    at = stop + end_size;
  }
  return copy;
}

// The batch's pass over the file, read `block` bytes at a time, into a file
// or (as the preview's first pass) into memory.
Copy Streamed(const TempDir& dir, std::size_t block, bool to_file, const std::string& find,
              const std::string& notice, LineEnds ends) {
  LineReader reader(OpenRegularForReading(dir / "in"), block, ends);
  const PlainMatcher matcher(find, notice, ends);
  Copy copy;
  if (to_file) {
    LineWriter writer = CreateForWriting(dir / "out");
    copy.replacements = CopyReplacingFirst(reader, writer, matcher).replacements;
    Close(writer);
    copy.bytes = ReadFile(dir / "out");
  } else {
    LineWriter writer(copy.bytes);
    copy.replacements = CopyReplacingFirst(reader, writer, matcher).replacements;
  }
  copy.other_ends = reader.other_line_ends();
  return copy;
}

// Lines of every end, one in 41 with the find text "X", and at the block
// edges a CR whose LF opens the next block, a lone CR before a match, a CR
// before a CR, and a CR that ends the file.
std::string LinesAtBlockEdges() {
  std::string page;
  const auto fill_to = [&](std::size_t size) {
    for (int i = 0; page.size() + 8 < size; ++i)
      page += i % 41 == 0 ? "X X\r" : i % 3 == 0 ? "a\r\n" : i % 5 == 0 ? "b\n" : i % 7 == 0 ? "\r" : "line\r";
    page.append(size - page.size(), 'p');
  };
  for (const std::string edge : {"\r\n", "\rX", "\r\r", "\r"}) {
    fill_to((page.size() / kIoBufferSize + 1) * kIoBufferSize - 1);
    page += edge;
  }
  return page;
}

TEST(LoneCr, ManyLinesAtOnceCopyAsOneAtATime) {
  struct Case {
    std::string name, page, find;
    std::vector<std::size_t> blocks;
  };
  const std::vector<std::size_t> small = {1, 2, 3, 7, 64, kIoBufferSize};
  std::string long_lines;
  for (int i = 0; i < 300; ++i) long_lines += std::string(i % 130, 'l') + (i % 9 == 0 ? "X\r" : i % 4 == 0 ? "\r\n" : "\r");
  const std::vector<Case> cases = {
      {"lone CR lines", "X a\rb X\rX\rc", "X", small},
      {"every end mixed", "X\r\nX\nX\rX\r\r\nX\n\rX", "X", small},
      {"empty lines of each end", "\r\r\r\n\n\r\n\r", "X", small},
      {"a CR that ends the file", "X\rX\r", "X", small},
      {"a find text led by a LF, at a CR LF's LF", "a\r\nX\rb\nX\r\nX\r", "\nX", small},
      {"lines longer than a chunk of the search", long_lines, "X", small},
      {"block edges on line ends", LinesAtBlockEdges(), "X", {kIoBufferSize, 4096, 4093}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    WriteFile(dir / "in", c.page);
    for (const LineEnds ends : {LineEnds::kCrLf, LineEnds::kKeep}) {
      const Copy expected = Reference(c.page, c.find, "Y", ends);
      for (const std::size_t block : c.blocks) {
        for (const bool to_file : {true, false}) {
          const Copy copy = Streamed(dir, block, to_file, c.find, "Y", ends);
          const std::string where = c.name + (ends == LineEnds::kKeep ? ", kept ends" : "") +
                                    ", blocks of " + std::to_string(block) +
                                    (to_file ? ", to a file" : ", to memory");
          EXPECT_TRUE(SameBytes(expected.bytes, copy.bytes)) << where;
          EXPECT_EQ(copy.replacements, expected.replacements) << where;
          EXPECT_EQ(copy.other_ends, expected.other_ends) << where;
        }
      }
    }
  }
}

// What a copy makes of lines ended as read: a LF after each CR no LF follows.
std::string LoneCrsAsCrLf(const std::string& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out += bytes[i];
    if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) out += '\n';
  }
  return out;
}

struct Collected : ByteTap {
  void Tap(std::string_view bytes) override { seen.append(bytes); }
  std::string seen;
};

// The writer takes such lines a part at a time, as much as its block has
// room for expanded: a CR LF cut between two parts stays one.
TEST(LoneCr, TheWriterEndsEveryLineInCrLfAcrossItsParts) {
  std::string crlf, lone, dense;
  while (crlf.size() < 3 * kIoBufferSize) crlf += "\r\n";
  for (int i = 0; lone.size() < 3 * kIoBufferSize; ++i) lone += std::string(i % 100, 'a') + "\r";
  for (int i = 0; dense.size() < 3 * kIoBufferSize; ++i) dense += i % 3 == 0 ? "\r\n" : "\r";
  TempDir dir;
  for (const std::string* bytes : {&crlf, &lone, &dense}) {
    // Before them, a few bytes already in the block, so that the parts are
    // cut at odd places; or a block's worth but one.
    for (const std::size_t before : {std::size_t{0}, std::size_t{2}, std::size_t{5}, kIoBufferSize - 1}) {
      const std::string head(before, 'h');
      const std::string expected = head + LoneCrsAsCrLf(*bytes) + "end";
      const auto write = [&](LineWriter& writer) {
        writer.Write(head);
        writer.WriteLoneCrsAsCrLf(*bytes);
        writer.Write("end");
      };
      LineWriter file = CreateForWriting(dir / "out");
      Collected tapped;
      file.set_tap(&tapped);
      write(file);
      Close(file);
      std::string memory;
      LineWriter to_memory(memory);
      write(to_memory);
      Collected alone;
      LineWriter to_tap(alone);
      write(to_tap);
      const std::string where = std::to_string(bytes->size()) + " bytes after " + std::to_string(before);
      EXPECT_TRUE(SameBytes(expected, ReadFile(dir / "out"))) << where;
      EXPECT_TRUE(SameBytes(expected, tapped.seen)) << where;
      EXPECT_TRUE(SameBytes(expected, memory)) << where;
      EXPECT_TRUE(SameBytes(expected, alone.seen)) << where;
      EXPECT_EQ(to_tap.bytes_written(), expected.size()) << where;
    }
  }
}

}  // namespace
}  // namespace quillane
