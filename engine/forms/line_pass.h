// One pass of the batch: copies a file line by line (the lines before the
// next match many at a time), replacing the first match in each line.
//
// The result is exactly that of reading each line whole, replacing its
// first match and writing it with its line end as the reader's line model
// says, but a line is streamed through the reader's buffer in pieces, so a
// huge line never sits in memory.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/forms/matcher.h"
#include "engine/text/line_reader.h"
#include "engine/text/line_writer.h"

namespace quillane {

struct PassCounts {
  std::uint64_t replacements = 0;
  // Replacements whose notice differs from the bytes it replaced: with none
  // and no line end changed, the copy is the same bytes as the original.
  std::uint64_t changing = 0;
  std::array<std::uint64_t, kForms> by_form{};  // replacements by Form
  // In the year mode: the notices by what became of their years, and the
  // first few different ones.
  std::array<std::uint64_t, kYearsVerdicts> by_years{};
  std::vector<NoticeSeen> notices;
};

// How many different notices a pass keeps for display.
inline constexpr std::size_t kNoticesSeen = 5;

// The pass taken one piece at a time (a piece of a line, or whole lines
// before the next match), for a caller that needs its
// output as it comes (the preview feeds the second pass from the first).
class LinePass {
 public:
  LinePass(LineReader& reader, LineWriter& writer, const Matcher& matcher);
  ~LinePass();
  // Reads and copies the next piece; false once the reader is at its end.
  bool Step();
  const PassCounts& counts() const;

 private:
  struct Replacer;
  LineReader& reader_;
  std::unique_ptr<Replacer> replacer_;
  bool in_line_ = false;  // the piece before did not end its line
};

// The whole pass at once.
PassCounts CopyReplacingFirst(LineReader& reader, LineWriter& writer, const Matcher& matcher);

// The same with the plain matcher; returns how many occurrences it replaced.
std::uint64_t CopyReplacingFirst(LineReader& reader, LineWriter& writer,
                                 std::string_view find_text, std::string_view new_notice);

}  // namespace quillane
