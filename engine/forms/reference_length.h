// Where a character reference that a browser reads ends, so that a match
// of every form never begins or ends inside one: in "&copy 2002" the
// browser shows a sign, not "py".
//
// A reference is a numeric one (see numeric_reference.h) or a name: the
// longest of HTML's names (all of them, ASCII's and two characters' too)
// that the bytes after '&' begin with, with its ';', or a legacy name
// without. That is how text reads it; an attribute's value reads a name
// without ';' only before what ends it, so taking it as one wherever it
// stands keeps every match off bytes that may be one.
#pragma once

#include <cstddef>
#include <string_view>

#include "engine/forms/numeric_reference.h"

namespace quillane {

// The longest reference, in bytes: "&#x", the most digits read, ";".
inline constexpr std::size_t kLongestReference = 4 + kMaxReferenceDigits;

// The length of the reference that begins at `text[at]`, 1 where none
// does. When `text` ends before that is known, sets `cut` and gives the
// bytes left.
std::size_t ReferenceLength(std::string_view text, std::size_t at, bool& cut);

// The length of the reference (or lone '&') that begins at `text[amp]`
// when it runs on past `at`, or when only the bytes after `text` can tell
// (`cut`); 0 when it ends by then. Looks first whether a byte before `at`
// ends it, as one that no reference holds mostly does.
std::size_t LengthPast(std::string_view text, std::size_t amp, std::size_t at, bool& cut);

// Whether `after`, written right after `before` (which ends on a
// character), would be read into the reference or the '&' that `before`
// ends with, so that they no longer read as they did: "&#160" before "2",
// "&#" before "1", "&co" before "py", "&amp" before a letter (which an
// attribute's value then reads as no reference).
bool JoinsReferenceBefore(std::string_view before, std::string_view after);

}  // namespace quillane
