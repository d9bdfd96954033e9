// One pass of the batch: copies a file line by line, replacing the first
// occurrence of the find text in each line.
//
// The result is exactly that of reading each line whole, applying
// ReplaceFirst and writing it with WriteLine, but a line is streamed through
// the reader's buffer in pieces, so a huge line never sits in memory.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/line_reader.h"
#include "engine/line_writer.h"

namespace quillane {

// Returns how many occurrences it replaced.
std::uint64_t CopyReplacingFirst(LineReader& reader, LineWriter& writer,
                                 std::string_view find_text, std::string_view new_notice);

}  // namespace quillane
