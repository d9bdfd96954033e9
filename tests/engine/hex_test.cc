// Hexadecimal: bytes and back, strictly, and the digits of a reference.

#include "engine/text/hex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillane {
namespace {

TEST(Hex, BytesGoThereAndBackAndNothingElseIsRead) {
  const std::string every_byte = [] {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
  }();
  EXPECT_EQ(ToHex("/a\xff\n"), "2f61ff0a");
  EXPECT_EQ(FromHex(ToHex(every_byte)), every_byte);
  EXPECT_EQ(FromHex(""), "");
  // Refused are an odd count of digits, capitals, a letter past 'f', blanks and a sign; "2F61"
  // fails here although HexDigitValue reads 'F'.
  for (const std::string refused : {"2f6", "2F61", "2g", " 2f", "2f\n", "-1"})
    EXPECT_FALSE(FromHex(refused)) << refused;
}

TEST(Hex, DigitsOfEitherCase) {
  EXPECT_EQ(HexDigitValue('0'), 0);
  EXPECT_EQ(HexDigitValue('a'), 10);
  EXPECT_EQ(HexDigitValue('F'), 15);
  // Apart from 'x' and NUL, these are the ASCII neighbours of the digit ranges: '/' and ':' around
  // 0-9, '@' and 'G' around A-F, '`' and 'g' around a-f.
  for (const char c : {'g', 'G', 'x', '/', ':', '@', '`', '\0'}) EXPECT_EQ(HexDigitValue(c), -1) << c;
  EXPECT_EQ(HexDigits(0, true), "0");
  EXPECT_EQ(HexDigits(0xa9, true), "a9");
  EXPECT_EQ(HexDigits(0x10ffff, false), "10FFFF");
}

}  // namespace
}  // namespace quillane
