// Replacing the first occurrence of a text in a line, comparing bytes.
#pragma once

#include <string>
#include <string_view>

namespace quillane {

// The line with its first occurrence of `find_text` replaced by
// `new_notice`. An empty find text, or an empty line, gives no match.
std::string ReplaceFirst(std::string_view line, std::string_view find_text,
                         std::string_view new_notice);

}  // namespace quillane
