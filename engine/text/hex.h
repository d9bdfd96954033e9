// Hexadecimal, in one place: bytes written as text (the journal's paths and
// hashes, the report's raw names) and read back strictly, and the digits of
// HTML's hexadecimal references.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillane {

// Bytes as lowercase hex, two digits a byte.
std::string ToHex(std::string_view bytes);
// The bytes that `hex` spells as ToHex writes them; none for anything else
// (an odd count, or a digit that is not 0-9 or a-f).
std::optional<std::string> FromHex(std::string_view hex);

// The value of one hex digit of either case; -1 for another byte.
int HexDigitValue(char c);
// `value` in hex digits without leading zeros, in lower or upper case.
std::string HexDigits(std::uint32_t value, bool lower);

}  // namespace quillane
