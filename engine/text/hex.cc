/*
 * Converts bytes to hex text and back through two digit tables; FromHex accepts lowercase only, by
 * narrowing HexDigitValue, so whatever it accepts ToHex would spell identically.
 */
#include "engine/text/hex.h"

namespace quillane {
namespace {

constexpr char kLower[] = "0123456789abcdef";
constexpr char kUpper[] = "0123456789ABCDEF";

// A digit as ToHex writes it, 0-9 or a-f; -1 for another byte.
int LowerDigitValue(char c) { return c >= 'A' && c <= 'F' ? -1 : HexDigitValue(c); }

}  // namespace

std::string ToHex(std::string_view bytes) {
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // Where char is signed, a byte from 0x80 up would otherwise shift to a negative table index.
    const auto byte = static_cast<unsigned char>(c);
    hex += kLower[byte >> 4];
    hex += kLower[byte & 15];
  }
  return hex;
}

std::optional<std::string> FromHex(std::string_view hex) {
  // Empty input passes and gives an empty string, not nullopt.
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = LowerDigitValue(hex[i]), low = LowerDigitValue(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string HexDigits(std::uint32_t value, bool lower) {
  const char* digits = lower ? kLower : kUpper;
  // Four bits a digit, so 32 bits fill at most eight.
  char reversed[8];
  std::size_t n = 0;
  // Lowest digit first; testing after the step makes 0 come out as "0", and 0x1F is stored as F,
  // 1.
  do {
    reversed[n++] = digits[value & 15];
    value >>= 4;
  } while (value != 0);
  std::string out;
  while (n > 0) out += reversed[--n];
  return out;
}

}  // namespace quillane
