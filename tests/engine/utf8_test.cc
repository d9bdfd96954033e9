/*
 * Checks UTF-8 decoding at three levels: one character at a position, a whole text, and the
 * display of bytes that form no character. The decoder's answer for each sequence is compared with
 * the whole-text check, so the two cannot drift apart. The ASCII search is then tried with a
 * single foreign byte at each position of many text lengths.
 */
#include "engine/text/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/text/show_bytes.h"

namespace quillane {
namespace {

TEST(Utf8, OnlyWellFormedSequencesAreCharacters) {
  struct Case {
    std::string name, bytes;
    // Both code and length are 0 when no character is found; truncated then tells a sequence that
    // more bytes could complete from one that is already wrong.
    char32_t code;
    std::size_t length;
    bool truncated;
  };
  // The last rows draw that line: "\xe2" may still become a character, but "\xed\xa0" may not,
  // because every continuation of it is a surrogate. In "\xe2\x80X" the third byte is present and
  // wrong, so it is not truncated either.
  const std::vector<Case> cases = {
      {"ASCII", "A", U'A', 1, false},
      {"two bytes", "\xc2\xa9", 0xa9, 2, false},
      {"three bytes", "\xe2\x80\x93", 0x2013, 3, false},
      {"four bytes", "\xf0\x9f\x98\x80", 0x1f600, 4, false},
      {"the last character", "\xf4\x8f\xbf\xbf", 0x10ffff, 4, false},
      {"overlong in two", "\xc0\xaf", 0, 0, false},
      {"overlong in two, C1", "\xc1\xbf", 0, 0, false},
      {"overlong in three", "\xe0\x80\xaf", 0, 0, false},
      {"overlong in four", "\xf0\x80\x80\xaf", 0, 0, false},
      {"a high surrogate", "\xed\xa0\x80", 0, 0, false},
      {"a low surrogate", "\xed\xbf\xbf", 0, 0, false},
      {"above U+10FFFF", "\xf4\x90\x80\x80", 0, 0, false},
      {"a five-byte lead", "\xf8\x88\x80\x80\x80", 0, 0, false},
      {"a lone trail byte", "\x80", 0, 0, false},
      {"a trail byte missing", "\xe2\x80X", 0, 0, false},
      {"cut short after the lead", "\xe2", 0, 0, true},
      {"cut short after two of four", "\xf0\x9f", 0, 0, true},
      {"cut short, but already wrong", "\xed\xa0", 0, 0, false},
  };
  for (const Case& c : cases) {
    const Utf8Char got = Utf8CharAt(c.bytes, 0);
    EXPECT_EQ(got.code, c.code) << c.name;
    EXPECT_EQ(got.length, c.length) << c.name;
    EXPECT_EQ(got.truncated, c.truncated) << c.name;
    // Each row holds at most one character, so the text is valid exactly when that character
    // covers all its bytes.
    EXPECT_EQ(IsUtf8(c.bytes), c.length == c.bytes.size() && c.length > 0) << c.name;
  }
}

// ASCII is passed over in steps of several bytes: a byte beyond ASCII is
// found wherever it stands in the step, and so is the text's end.
TEST(Utf8, AsciiRunsEndAtTheFirstByteBeyondAscii) {
  // Lengths on both sides of 256 and 512 join every length from 0 to 70.
  std::vector<std::size_t> sizes = {255, 256, 257, 263, 264, 511, 512, 513, 600};
  for (std::size_t size = 0; size <= 70; ++size) sizes.push_back(size);
  for (const std::size_t size : sizes) {
    const std::string ascii(size, 'a');
    EXPECT_EQ(AsciiEnd(ascii, 0), size) << size;
    EXPECT_TRUE(IsUtf8(ascii)) << size;
    for (std::size_t at = 0; at < size; ++at) {
      std::string text = ascii;
      // 0xa9 alone is a trail byte without a lead, so it ends the ASCII run and also makes the
      // text invalid.
      text[at] = '\xa9';
      EXPECT_EQ(AsciiEnd(text, 0), at) << size << " " << at;
      // Starting just after the byte tries every starting offset, including the text's very end
      // when at is size - 1.
      EXPECT_EQ(AsciiEnd(text, at + 1), size) << size << " " << at;
      EXPECT_FALSE(IsUtf8(text)) << size << " " << at;
      // This must come last, as replace changes text itself: the lone byte becomes a valid
      // two-byte character.
      EXPECT_TRUE(IsUtf8(text.replace(at, 1, "\xc2\xa9"))) << size << " " << at;
    }
  }
}

TEST(Utf8, IllFormedSequencesAreShownAsBytes) {
  EXPECT_EQ(ShowBytes("caf\xc3\xa9", ShowAs::kUtf8), "caf\xc3\xa9");
  // Each byte is shown in octal by itself: 0xed is 355, 0xa0 is 240 and 0x80 is 200.
  EXPECT_EQ(ShowBytes("\xed\xa0\x80", ShowAs::kUtf8), "\\355\\240\\200");
  // For JSON each bad byte gives one replacement character, so two bytes give two.
  EXPECT_EQ(ShowBytes("\xc0\xaf", ShowAs::kJson), "\\ufffd\\ufffd");
}

}  // namespace
}  // namespace quillane
