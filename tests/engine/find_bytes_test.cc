// Finding a run of bytes by its rarest byte finds it where
// std::string_view::find does.

#include "engine/text/find_bytes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace quillane {
namespace {

TEST(FindBytes, LooksForTheRarestByte) {
  EXPECT_EQ(RarestByte(" 2002 Acme"), 6u);  // the 'A'
  // Of the two '2' bytes, at 10 and 13, the earlier is expected.
  EXPECT_EQ(RarestByte("copyright 2002"), 10u);
  EXPECT_EQ(RarestByte("\xc2\xa9 x"), 0u);
  EXPECT_EQ(RarestByte("a"), 0u);
}

TEST(FindBytes, FindsWhatFindFinds) {
  // The explicit length keeps the NUL in the run; built from the literal alone, the string would
  // be empty.
  const std::vector<std::string> runs = {" 2002 Acme", "Acme", "aa", "a", std::string("\0b", 2), ""};
  std::mt19937 random(5);
  for (const std::string& run : runs) {
    const std::size_t rare = RarestByte(run);
    for (int round = 0; round < 2000; ++round) {
      std::string text;
      // About a third of the pieces are the whole run, the rest single bytes, so full and partial
      // matches both turn up.
      for (int piece = random() % 12; piece > 0; --piece)
        text += random() % 3 == 0 ? run : std::string(1, " aA\0b2"[random() % 6]);
      // One past the end matters for the empty run: find gives size() at size(), but npos beyond
      // it.
      for (std::size_t from = 0; from <= text.size() + 1; ++from)
        ASSERT_EQ(FindBytes(text, run, rare, from), std::string_view(text).find(run, from))
            << "run \"" << run << "\" in \"" << text << "\" from " << from;
    }
  }
}

}  // namespace
}  // namespace quillane
