// One pass of the batch: copies a file line by line, replacing the first
// occurrence of the find text in each line.
//
// The result is exactly that of reading each line whole, applying
// ReplaceFirst and writing it with WriteLine, but a line is streamed through
// the reader's buffer in pieces, so a huge line never sits in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/line_reader.h"
#include "engine/line_writer.h"

namespace quillane {

// The pass taken one piece of a line at a time, for a caller that needs its
// output as it comes (the preview feeds the second pass from the first).
class LinePass {
 public:
  LinePass(LineReader& reader, LineWriter& writer, std::string_view find_text,
           std::string_view new_notice);
  ~LinePass();
  // Reads and copies the next piece; false once the reader is at its end.
  bool Step();
  std::uint64_t replacements() const;

 private:
  struct Replacer;
  LineReader& reader_;
  std::unique_ptr<Replacer> replacer_;
  bool in_line_ = false;  // the piece before did not end its line
};

// The whole pass at once. Returns how many occurrences it replaced.
std::uint64_t CopyReplacingFirst(LineReader& reader, LineWriter& writer,
                                 std::string_view find_text, std::string_view new_notice);

}  // namespace quillane
