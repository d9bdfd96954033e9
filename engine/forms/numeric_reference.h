// HTML's numeric character references (&#169; &#xA9;), read as browsers
// read them, and written.
//
// A reference is "&#" and decimal digits, or "&#x" or "&#X" and hex digits
// of either case; the digits end at the first byte that is none, and a ';'
// there is the reference's own. Without it the reference reads the same
// (in text and in attributes alike). The number stands for its character,
// but 128 to 159 for windows-1252's and 0, a surrogate or a number past
// U+10FFFF for U+FFFD. Leading zeros may come in any number, but only up
// to kMaxReferenceDigits digits in all are read, so that a match has a
// bound: a longer reference is none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillane {

inline constexpr std::size_t kMaxReferenceDigits = 64;

// How a numeric reference is spelled.
struct NumericStyle {
  bool hex = false;
  bool upper_x = false;       // "&#X"
  bool lower_digits = false;  // a hex digit from a to f
  bool semicolon = true;
};

struct NumericReference {
  std::size_t length = 0;  // 0: no reference begins the text
  char32_t code = 0;       // the character it stands for
  NumericStyle style;
  // The text ends before anything ends the reference: more bytes could
  // make it another one, or one where there is none.
  bool cut = false;
};

NumericReference ReadNumericReference(std::string_view text);

// `code` as a reference in `style` (hex digits without leading zeros),
// written before `after`. The semicolon is left out only where the style
// has none and `after` neither begins with a ';' or a digit that would be
// read into the reference, nor is empty (what follows is not known).
std::string WriteNumericReference(char32_t code, NumericStyle style, std::string_view after);

// The character a reference's number stands for.
char32_t ReferencedCharacter(std::uint64_t number);

}  // namespace quillane
