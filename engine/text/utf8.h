// The one UTF-8 decoder, strict as the Unicode standard's table of
// well-formed byte sequences: no overlong forms, no surrogates, nothing
// above U+10FFFF, no sequence cut short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quillane {

struct Utf8Char {
  char32_t code = 0;
  std::size_t length = 0;  // 0: no well-formed character starts there
  // The text ends inside what its bytes so far allow to be a character.
  bool truncated = false;
};

// The character that starts at `text[at]` (`at` < text.size()).
inline Utf8Char Utf8CharAt(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t length;
  unsigned char low = 0x80, high = 0xbf;  // the range of the second byte
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;   // no overlong form
    if (lead == 0xed) high = 0x9f;  // no surrogate
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;   // no overlong form
    if (lead == 0xf4) high = 0x8f;  // nothing above U+10FFFF
  } else {
    return {};
  }
  char32_t code = lead & (0x7f >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if (at + k >= text.size()) return {.truncated = true};
    const unsigned char next = byte(k);
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xbf)) return {};
    code = (code << 6) | (next & 0x3f);
  }
  return {code, length};
}

// The end of the run of ASCII bytes that starts at `text[at]`: most of a
// page is ASCII, which is passed over 256 bytes a step, in a loop the
// compiler makes vector operations of, then eight bytes a step.
inline std::size_t AsciiEnd(std::string_view text, std::size_t at) {
  constexpr std::size_t kStep = 256;
  for (; text.size() - at >= kStep; at += kStep) {
    unsigned char high = 0;
    for (std::size_t i = 0; i < kStep; ++i) high |= static_cast<unsigned char>(text[at + i]);
    if ((high & 0x80) != 0) break;
  }
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  for (std::uint64_t word; text.size() - at >= sizeof word; at += sizeof word) {
    std::memcpy(&word, text.data() + at, sizeof word);
    if ((word & kHighBits) != 0) break;
  }
  while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80) ++at;
  return at;
}

inline bool IsUtf8(std::string_view text) {
  for (std::size_t at = 0; (at = AsciiEnd(text, at)) < text.size();) {
    const std::size_t length = Utf8CharAt(text, at).length;
    if (length == 0) return false;
    at += length;
  }
  return true;
}

}  // namespace quillane
