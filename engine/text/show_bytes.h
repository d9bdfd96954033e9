// Showing bytes from outside (paths, lines of pages, texts typed by the
// user) as text, whatever they hold: one helper, three forms.
//
// kTerminal and kUtf8 give one line of printable text: printable characters
// stay as they are; every other byte (a control byte, a byte that is not
// part of a character) is written as a C escape, \a \b \t \n \v \f \r or
// \ooo in octal, and a backslash as \\, so the bytes can be read back off
// the text. kTerminal takes the characters of the current locale (LC_CTYPE),
// for messages on a terminal; kUtf8 takes UTF-8 whatever the locale, for
// the window, which shows Unicode text.
//
// kJson gives the inside of a JSON string: UTF-8 characters as they are, a
// quote and a backslash escaped, control characters as \uXXXX, and a byte
// that is not UTF-8 as U+FFFD (the text then no longer holds the bytes: a
// JSON path gives them beside it, see cli/report.h).
#pragma once

#include <string>
#include <string_view>

namespace quillane {

enum class ShowAs { kTerminal, kUtf8, kJson };

std::string ShowBytes(std::string_view bytes, ShowAs as = ShowAs::kTerminal);

}  // namespace quillane
