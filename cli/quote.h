// Showing bytes from outside (paths above all) on one line of a terminal.
#pragma once

#include <string>
#include <string_view>

namespace quillane {

// `bytes` with every byte that is not a printable character of the current
// locale written as a C escape: \n, \t, ... or \ooo in octal; a backslash
// becomes \\. The result is always one line of printable text.
std::string QuoteBytes(std::string_view bytes);

}  // namespace quillane
