// Telling UTF-8 from other bytes, for texts that are bytes of any encoding.
#pragma once

#include <cstddef>
#include <string_view>

namespace quillane {

// The length of the well-formed UTF-8 sequence that starts at `text[at]`,
// or 0 when none does.
inline std::size_t Utf8SequenceAt(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  const std::size_t length = byte < 0x80          ? 1
                             : (byte >> 5) == 6   ? 2
                             : (byte >> 4) == 14  ? 3
                             : (byte >> 3) == 30  ? 4
                                                  : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k)
    if ((static_cast<unsigned char>(text[at + k]) >> 6) != 2) return 0;
  return length;
}

inline bool IsUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8SequenceAt(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

}  // namespace quillane
