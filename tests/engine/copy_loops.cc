/*
 * Copies text with the first match replaced, either line by line through a plain search that gives
 * the expected result, or through CopyReplacingFirst over a file or over memory cut into pieces.
 * The two file copies close both ends before reading the target back, so a test can compare the
 * returned texts directly.
 */
#include "tests/engine/copy_loops.h"

#include "engine/forms/line_pass.h"
#include "engine/text/byte_source.h"
#include "engine/text/line_reader.h"
#include "engine/text/line_writer.h"
#include "tests/support.h"

namespace quillane::testing {

std::string ReferenceReplaceFirst(const std::string& line, const std::string& find,
                                  const std::string& notice) {
  if (find.empty()) return line;
  // Adding on the left keeps the unsigned bound from wrapping when find is longer than line. With
  // "abcabc", "bc" and "X", the match at 1 returns "aXabc".
  for (std::size_t at = 0; at + find.size() <= line.size(); ++at)
    if (line.compare(at, find.size(), find) == 0)
      return line.substr(0, at) + notice + line.substr(at + find.size());
  return line;
}

std::string CopyLineByLine(const std::string& from, const std::string& to, std::string_view find,
                           std::string_view notice) {
  LineReader reader = OpenForReading(from);
  LineWriter writer = CreateForWriting(to);
  const std::string find_text(find), new_notice(notice);
  while (!AtEnd(reader)) WriteLine(writer, ReferenceReplaceFirst(ReadLine(reader), find_text, new_notice));
  Close(reader);
  Close(writer);
  return ReadFile(to);
}

std::string CopyStreaming(const std::string& from, const std::string& to, std::string_view find,
                          std::string_view notice, std::size_t block_size) {
  LineReader reader(OpenRegularForReading(from), block_size);
  LineWriter writer = CreateForWriting(to);
  CopyReplacingFirst(reader, writer, find, notice);
  Close(reader);
  Close(writer);
  return ReadFile(to);
}

namespace {

class Pieces : public ByteSource {
 public:
  Pieces(std::string_view text, std::size_t size) : text_(text), size_(size) {}
  std::string_view Next() override {
    // substr clamps to what is left, so "abcde" by 2 gives "ab", "cd", "e", then empty views; a
    // size of zero would never advance.
    const std::string_view piece = text_.substr(0, size_);
    text_.remove_prefix(piece.size());
    return piece;
  }

 private:
  std::string_view text_;
  std::size_t size_;
};

}  // namespace

std::string PassInPieces(std::string_view page, const Matcher& matcher, std::size_t size) {
  Pieces pieces(page, size);
  LineReader reader(pieces, LineEnds::kKeep);
  std::string out;
  LineWriter writer(out);
  CopyReplacingFirst(reader, writer, matcher);
  return out;
}

}  // namespace quillane::testing
