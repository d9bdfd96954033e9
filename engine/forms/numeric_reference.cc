/*
 * Parses a numeric character reference at the start of a text, and writes a code point back as
 * one. The reader records the spelling while it adds up the digits, then turns the number into a
 * character by the windows-1252 table and the U+FFFD rule. The writer takes a style of the same
 * type, so a reference can be written as one that was read. Both share one digit test: what would
 * continue a reference in reading makes the writer add the semicolon.
 */
#include "engine/forms/numeric_reference.h"

#include <algorithm>

#include "engine/text/hex.h"

namespace quillane {
namespace {

// The value of `c` as a digit of the reference; -1 for a byte that ends it.
int DigitValue(char c, bool hex) {
  if (hex) return HexDigitValue(c);
  return c >= '0' && c <= '9' ? c - '0' : -1;
}

}  // namespace

char32_t ReferencedCharacter(std::uint64_t number) {
  static constexpr char32_t kWindows1252[32] = {
      0x20ac, 0x81,   0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x8d,   0x017d, 0x8f,   0x90,   0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
      0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x9d,   0x017e, 0x0178};
  if (number >= 0x80 && number <= 0x9f) return kWindows1252[number - 0x80];
  if (number == 0 || number > 0x10ffff || (number >= 0xd800 && number <= 0xdfff)) return 0xfffd;
  return static_cast<char32_t>(number);
}

NumericReference ReadNumericReference(std::string_view text) {
  NumericReference ref;
  if (text.size() < 3) {
    ref.cut = text == "&" || text == "&#";
    return ref;
  }
  if (text[0] != '&' || text[1] != '#') return ref;
  ref.style.hex = text[2] == 'x' || text[2] == 'X';
  ref.style.upper_x = text[2] == 'X';
  const std::size_t first = ref.style.hex ? 3 : 2;
  std::uint64_t number = 0;  // held just past U+10FFFF, which is as far as it matters
  std::size_t at = first;
  for (int digit; at < text.size() && (digit = DigitValue(text[at], ref.style.hex)) >= 0; ++at) {
    // One digit past the most read: it tells that the reference is longer.
    if (at - first == kMaxReferenceDigits) return ref;
    ref.style.lower_digits = ref.style.lower_digits || (text[at] >= 'a' && text[at] <= 'f');
    // The cap keeps 64 digits from overflowing: no step computes more than 0x110000 * 16 + 15, and
    // a number once past U+10FFFF stays there.
    number = std::min<std::uint64_t>(number * (ref.style.hex ? 16 : 10) + static_cast<unsigned>(digit),
                                     0x110000);
  }
  // Cut and a length can both be set: "&#169" at the end of the text gives length 5, yet a further
  // digit or a ';' would change it.
  if (at == text.size()) ref.cut = true;
  if (at == first) return ref;
  ref.style.semicolon = at < text.size() && text[at] == ';';
  ref.length = at + (ref.style.semicolon ? 1 : 0);
  ref.code = ReferencedCharacter(number);
  return ref;
}

std::string WriteNumericReference(char32_t code, NumericStyle style, std::string_view after) {
  std::string out = style.hex ? (style.upper_x ? "&#X" : "&#x") + HexDigits(code, style.lower_digits)
                              : "&#" + std::to_string(code);
  if (style.semicolon || after.empty() || after[0] == ';' || DigitValue(after[0], style.hex) >= 0)
    out += ';';
  return out;
}

}  // namespace quillane
