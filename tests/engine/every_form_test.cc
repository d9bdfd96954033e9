// The find text in every form a page spells it in, and the notice written in
// the form of what it replaces.

#include "engine/forms/every_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/forms/line_pass.h"
#include "engine/forms/named_references.h"
#include "engine/forms/numeric_reference.h"
#include "engine/forms/rewrite_mode.h"
#include "engine/run/page_facts.h"
#include "tests/engine/copy_loops.h"

namespace quillane {
namespace {

PageEncoding Encoding(std::string_view label) { return EncodingOfLabel(label); }

// One pass over `page` in memory.
std::string Pass(const std::string& page, const Matcher& matcher, LineEnds ends,
                 PassCounts* counts = nullptr) {
  LineReader reader(std::string_view(page), ends);
  std::string out;
  LineWriter writer(out);
  const PassCounts c = CopyReplacingFirst(reader, writer, matcher);
  if (counts != nullptr) *counts = c;
  return out;
}

TEST(EveryForm, MatchesEachSpellingOfACharacter) {
  struct Case {
    std::string name, encoding, line, expected;
    Form form;
  };
  const std::string find = "\xc2\xa9 2002 Acme", notice = "\xc2\xa9 2003 Acme";
  const std::vector<Case> cases = {
      {"UTF-8 bytes", "utf-8", "<p>\xc2\xa9 2002 Acme</p>", "<p>\xc2\xa9 2003 Acme</p>",
       Form::kEncoding},
      {"Latin-1 byte", "latin1", "<p>\xa9 2002 Acme</p>", "<p>\xa9 2003 Acme</p>", Form::kEncoding},
      {"named", "utf-8", "<p>&copy; 2002 Acme</p>", "<p>&copy; 2003 Acme</p>", Form::kNamed},
      {"named, upper case", "utf-8", "&COPY; 2002 Acme", "&copy; 2003 Acme", Form::kNamed},
      {"decimal", "latin1", "&#169; 2002 Acme", "&#169; 2003 Acme", Form::kDecimal},
      {"decimal with leading zeros", "utf-8", "&#0169; 2002 Acme", "&#169; 2003 Acme",
       Form::kDecimal},
      {"hex", "utf-8", "&#xA9; 2002 Acme", "&#xA9; 2003 Acme", Form::kHex},
      {"hex, lower-case digits", "utf-8", "&#xa9; 2002 Acme", "&#xa9; 2003 Acme", Form::kHex},
      {"hex, upper-case X", "utf-8", "&#XA9; 2002 Acme", "&#XA9; 2003 Acme", Form::kHex},
      {"hex with leading zeros", "utf-8", "&#x00a9; 2002 Acme", "&#xa9; 2003 Acme", Form::kHex},
  };
  for (const Case& c : cases) {
    const EveryFormMatcher matcher(find, notice, Encoding(c.encoding));
    PassCounts counts;
    EXPECT_EQ(Pass(c.line, matcher, LineEnds::kKeep, &counts), c.expected) << c.name;
    EXPECT_EQ(counts.replacements, 1u) << c.name;
    EXPECT_EQ(counts.by_form[static_cast<std::size_t>(c.form)], 1u) << c.name;
  }
}

TEST(EveryForm, MatchesNothingElse) {
  const std::vector<std::string> lines = {
      "&#1690 2002 Acme",         // the digits go on: another number
      "&#xA9B 2002 Acme",         // hex digits too
      "&#xA9;2002 Acme",          // the ';' is the reference's own
      "&copy2002 Acme",           // a name without one, before an alphanumeric
      "&copy= 2002 Acme",         // or '='
      "&copyright 2002 Acme",     // another name's start
      "&ndash 2002 Acme",         // a name HTML reads only with its semicolon
      "&#1114112; 2002 Acme",     // past U+10FFFF
      "&#170; 2002 Acme",         // another character
      "&amp;copy; 2002 Acme",     // an escaped ampersand
      "\xc2\xa9 2002 acme",        // ASCII compares exactly
      "(c) 2002 Acme",
      "&#x" + std::string(63, '0') + "A9; 2002 Acme",  // more digits than are read
  };
  const EveryFormMatcher matcher("\xc2\xa9 2002 Acme", "new", Encoding("utf-8"));
  for (const std::string& line : lines)
    EXPECT_EQ(Pass(line, matcher, LineEnds::kKeep), line) << line;
  // A UTF-8 page's © is two bytes; its second alone is no match.
  const EveryFormMatcher latin("\xc2\xa9 2002", "new", Encoding("latin1"));
  EXPECT_EQ(Pass("\xc2\xa9 2002", latin, LineEnds::kKeep), "\xc2new");
}

// Names without their semicolon where HTML reads them so, numeric
// references 128 to 159 as windows-1252's characters, leading zeros in any
// number; each written back in the form found.
TEST(EveryForm, ReadsReferencesAsBrowsersDo) {
  struct Case {
    std::string find, notice, line, expected;
  };
  const std::string sign = "\xc2\xa9", dash = "\xe2\x80\x93", nbsp = "\xc2\xa0";
  const std::vector<Case> cases = {
      {sign + " 2002 Acme", sign + " 2003 Acme", "<p>&copy 2002 Acme</p>", "<p>&copy 2003 Acme</p>"},
      {sign + " 2002 Acme", sign + " 2003 Acme", "<p>&COPY 2002 Acme</p>", "<p>&copy 2003 Acme</p>"},
      // Before an alphanumeric the notice's name takes its semicolon.
      {sign + " 2002 Acme", sign + "2003 Acme", "&copy 2002 Acme", "&copy;2003 Acme"},
      {sign + " 2002", sign + " 2003 " + dash + " Acme" + sign, "&copy 2002",
       "&copy 2003 &ndash; Acme&copy;"},
      {sign, "(c)", "<a title=\"&copy\">&copy</a>", "<a title=\"(c)\">&copy</a>"},
      {sign, "(c)", "x &copy", "x (c)"},  // at the line's end
      {"Acme" + nbsp + "Inc", "Acme Inc", "Acme&nbsp;Inc Acme&nbspInc Acme&nbsp", "Acme Inc Acme&nbspInc Acme&nbsp"},
      {"2002 " + dash + " Acme", "2003 " + dash + " Acme", "2002 &#150; Acme", "2003 &#8211; Acme"},
      {"2002 " + dash + " Acme", "2003 " + dash + " Acme", "2002 &#x96; Acme", "2003 &#x2013; Acme"},
      {"\xe2\x82\xac", "EUR", "&#128;", "EUR"},
      {"\xc2\x81", "x", "&#129;", "x"},  // no character of windows-1252: itself
      {sign + " 2002", sign + " 2003", "&#x00000000A9; 2002", "&#xA9; 2003"},
      {sign + " 2002", sign + " 2003", "&#" + std::string(61, '0') + "169; 2002", "&#169; 2003"},
      {"\xef\xbf\xbd", "?", "&#0; &#xD800; &#99999999999;", "? &#xD800; &#99999999999;"},
      // Numeric references without their semicolon: the digits end at the
      // first byte that is none, and the notice's references go without
      // theirs too.
      {sign + " 2002 Acme", sign + " 2003 Acme", "<p>&#169 2002 Acme</p>", "<p>&#169 2003 Acme</p>"},
      {sign + " 2002 Acme", sign + " 2003 Acme", "<p>&#Xa9 2002 Acme</p>", "<p>&#Xa9 2003 Acme</p>"},
      {sign + " 2002 Acme", sign + " 2003 Acme", "&#x000A9 2002 Acme", "&#xA9 2003 Acme"},
      {sign + " 2002", sign + " 2003", "&#" + std::string(61, '0') + "169 2002", "&#169 2003"},
      {sign, "(c)", "&#169a", "(c)a"},  // a hex digit ends a decimal reference
      {sign, "(c)", "&#xA9g", "(c)g"},
      {sign, "(c)", "&#xA9;;", "(c);"},
      {sign, "(c)", "x &#169", "x (c)"},  // at the line's end
      {sign, "(c)", "&#1690 &#169", "&#1690 (c)"},  // the digits go on, maybe past a block's end
      {sign, "(c)", "&#xA9F &#xA9", "&#xA9F (c)"},
      {sign, "(c)", "&#" + std::string(61, '0') + "1690 &#169", "&#" + std::string(61, '0') + "1690 (c)"},
      {sign, "(c)", "x &#x0a9", "x (c)"},
      {"2002 " + dash + " Acme", "2003 " + dash + " Acme", "2002 &#150 Acme", "2003 &#8211 Acme"},
      {"\xef\xbf\xbd", "?", "&#xdfff", "?"},
      {"\xef\xbf\xbd", "?", "&#1114112", "?"},
      // In an attribute's value a number is read before '=' or a letter,
      // a name is not.
      {sign, "(c)", "<a title=\"&copy=&#169=\">", "<a title=\"&copy=(c)=\">"},
      {sign, "(c)", "<a title=\"&copyx&#xA9x\">", "<a title=\"&copyx(c)x\">"},
      // A reference of the notice takes its semicolon before what would be
      // read into it, and at the notice's end; one with no name is
      // decimal.
      {sign + " 2002", sign + "2003 " + sign + ";" + sign + "A" + sign + "Z " + sign, "&#169 2002",
       "&#169;2003 &#169;;&#169A&#169Z &#169;"},
      {sign + " 2002", sign + "2003 " + sign + ";" + sign + "A" + sign + "Z " + sign, "&#xa9 2002",
       "&#xa9;2003 &#xa9;;&#xa9;A&#xa9Z &#xa9;"},
      {sign + " 2002", sign + " 2003 \xe2\xb8\xba Acme", "&copy 2002", "&copy 2003 &#11834 Acme"},
  };
  for (const Case& c : cases) {
    const EveryFormMatcher matcher(c.find, c.notice, Encoding("utf-8"));
    EXPECT_EQ(Pass(c.line, matcher, LineEnds::kKeep), c.expected) << c.line;
    // Block edges anywhere change nothing, a name at a line's end included.
    const std::string page = c.line + "\n" + c.line + "\r\n" + c.line;
    const std::string expected = c.expected + "\n" + c.expected + "\r\n" + c.expected;
    for (std::size_t size = 1; size <= 12; ++size)
      EXPECT_EQ(testing::PassInPieces(page, matcher, size), expected) << c.line << ", pieces of " << size;
  }
}

// Pages made of pieces of references in a random order (a fixed seed: the
// same pages every run), where a reference's digits or name may run on
// into the next piece: read in blocks of any size, each line comes out as
// when the matcher is given it whole.
TEST(EveryForm, RandomPiecesOfReferencesAcrossBlockEdges) {
  const std::vector<std::string> pieces = {"&#169", "&#16", "9", "0", "a", ";", "&#x", "A9", "a9", "F",
                                           "&copy", "&", "=", " ", "\xc2\xa9", "x", "\n"};
  const EveryFormMatcher matcher("\xc2\xa9", "(c)", Encoding("utf-8"));
  std::minstd_rand random(20261226);
  for (int page_number = 0; page_number < 20; ++page_number) {
    std::string page, expected;
    for (int i = 0; i < 300; ++i) page += pieces[random() % pieces.size()];
    for (std::size_t start = 0; start < page.size();) {
      const std::size_t end = std::min(page.find('\n', start), page.size());
      std::string line = page.substr(start, end - start);
      if (const Match m = matcher.Find(line); m.found()) line.replace(m.at, m.length, m.notice);
      expected += line + page.substr(end, 1);
      start = end + 1;
    }
    for (const std::size_t size : {1u, 2u, 3u, 5u, 8u, 13u, 64u})
      EXPECT_EQ(testing::PassInPieces(page, matcher, size), expected)
          << "page " << page_number << ", pieces of " << size;
  }
}

// A number that stands for a character may be shorter than the
// character's own: a line that holds only such a match is no shorter than
// any match.
TEST(EveryForm, AShortReferenceAloneInItsLineMatches) {
  struct Case {
    std::string find, notice, line, expected;
  };
  const std::string dash = "\xe2\x80\x93";
  const std::vector<Case> cases = {
      {dash + " 2002", dash + " 2003", "&#150; 2002", "&#8211; 2003"},
      {dash + " 2002", dash + " 2003", "&#x96; 2002", "&#x2013; 2003"},
      {"\xef\xbf\xbd", "?", "&#0;", "?"},
      {dash + " 2002", dash + " 2003", "&#150 2002", "&#8211 2003"},
      {"\xef\xbf\xbd", "?", "&#0", "?"},
  };
  for (const Case& c : cases) {
    // An encoding that holds neither character: only references match.
    const EveryFormMatcher matcher(c.find, c.notice, Encoding("iso-8859-2"));
    EXPECT_EQ(Pass(c.line, matcher, LineEnds::kKeep), c.expected) << c.line;
    EXPECT_EQ(Pass(c.line + "\r\n" + c.line, matcher, LineEnds::kKeep), c.expected + "\r\n" + c.expected)
        << c.line;
  }
}

// A find text that begins with a character is looked for by its ASCII
// first: a match is found before its ASCII however long the character's
// spelling, and the ASCII alone, or after something else, is passed over.
TEST(EveryForm, FindsACharacterBeforeItsAsciiWhateverComesBefore) {
  const std::string sign = "\xc2\xa9", find = sign + " 2002 Acme", notice = "N";
  const std::string zeros(60, '0');
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"x 2002 Acme &copy 2002 Acm &#" + zeros + "169; 2002 Acme.", "x 2002 Acme &copy 2002 Acm N."},
      {" 2002 Acme&amp;&copy; 2002 Acme 2002 Acme", " 2002 Acme&amp;N 2002 Acme"},
      {"&#" + zeros + "00169; 2002 Acme", "&#" + zeros + "00169; 2002 Acme"},  // 65 digits
      {"&#" + zeros + "0169; 2002 Acme", "N"},  // 64
      {"&#x" + zeros + "00a9; 2002 Acme", "N"},  // the longest reference: 64 digits
      {"\xc2\xa9\xc2\xa9 2002 Acme", "\xc2\xa9N"},
      {"&copy;&copy 2002 Acme", "&copy;N"},
      {"2002 Acme", "2002 Acme"},
  };
  const EveryFormMatcher matcher(find, notice, Encoding("utf-8"));
  for (const auto& [line, expected] : cases) {
    EXPECT_EQ(Pass(line, matcher, LineEnds::kKeep), expected) << line;
    for (std::size_t size = 1; size <= 12; ++size)
      EXPECT_EQ(testing::PassInPieces(line, matcher, size), expected) << line << ", pieces of " << size;
  }
}

// A match begins and ends where a character of the browser's text does:
// never inside a reference, with its semicolon or without, whatever block
// or line edge falls near it, in the year mode too. Without every form the
// bytes match wherever they are.
TEST(EveryForm, AMatchNeverBeginsOrEndsInsideAReference) {
  struct Case {
    std::string find, notice, line, expected;
  };
  const std::string sign = "\xc2\xa9";
  const std::vector<Case> cases = {
      {"py 2002", "PY 2003", "<p>&copy 2002 Acme</p>", "<p>&copy 2002 Acme</p>"},
      {"py 2002", "PY 2003", "<p>&copy 2002 py 2002</p>", "<p>&copy 2002 PY 2003</p>"},
      {"py 2002", "PY 2003", "<p>&copy; 2002 &amp;copy 2002</p>", "<p>&copy; 2002 &amp;coPY 2003</p>"},
      {"mp 2002", "X", "&amp 2002", "&amp 2002"},  // an ASCII name
      {"in 2002", "-", "&notin; 2002 &notin 2002", "&notin; 2002 &not-"},  // &not, then "in"
      {"69 2002", "X", "&#169 2002 &#169; 2002", "&#169 2002 &#169; 2002"},
      {"9 2002", "X", "&#x00A9 2002 &#0 2002", "&#x00A9 2002 &#0 2002"},
      {"2" + sign, "3" + sign, "<p>&#x2&#169 A</p>", "<p>&#x2&#169 A</p>"},
      {"2" + sign, "3" + sign, "<p>&#x2;2&#169 A</p>", "<p>&#x2;3&#169; A</p>"},
      // The end: a reference that an '&' of the find text begins runs on.
      {"x&co", "Y", "x&copy 2002", "x&copy 2002"},
      {"x&#16", "Y", "x&#169 2002 x&#16", "x&#169 2002 Y"},
      {"x&co", "Y", "x&cop x&co", "Yp x&co"},  // no name, no reference
      {"x&copy", "Y", "x&copy 2002", "Y 2002"},
      {"x&#", "Y", "x&#x x&#", "Yx x&#"},  // no digits, no reference
      {"A&", "B", "A&copy A&", "A&copy B"},
  };
  for (const Case& c : cases) {
    const PageMatcher every(c.find, c.notice, {.every_form = true}, Encoding("utf-8"));
    EXPECT_EQ(Pass(c.line + "\r\n", every.get(), LineEnds::kCrLf), c.expected + "\r\n") << c.line;
    const std::string page = c.line + "\n" + c.line + "\r\n" + c.line;
    const std::string expected = c.expected + "\n" + c.expected + "\r\n" + c.expected;
    for (std::size_t size = 1; size <= 12; ++size)
      EXPECT_EQ(testing::PassInPieces(page, every.get(), size), expected)
          << c.line << ", pieces of " << size;
    const PageMatcher plain(c.find, c.notice, {.keep_line_ends = true}, Encoding("utf-8"));
    EXPECT_EQ(Pass(c.line, plain.get(), LineEnds::kKeep),
              testing::ReferenceReplaceFirst(c.line, c.find, c.notice))
        << c.line;
  }
  // The year mode's head alike.
  const std::vector<std::pair<std::string, std::string>> notices = {
      {"PYright", "&COPYright 2011 A"}, {"right", "&COPYright 2011-2026 A"}};
  for (const bool keep : {false, true})
    for (const auto& [head, expected] : notices) {
      const RewriteMode mode{.every_form = true, .keep_line_ends = keep, .years = 2026};
      const PageMatcher years(head, "", mode, Encoding("utf-8"));
      EXPECT_EQ(Pass("&COPYright 2011 A\r\n", years.get(), mode.line_ends()), expected + "\r\n") << head;
      for (std::size_t size = 1; size <= 12; ++size)
        EXPECT_EQ(testing::PassInPieces("&COPYright 2011 A\n", years.get(), size), expected + "\n")
            << head << ", pieces of " << size;
    }
}

// The bytes before a match are never changed, nor how they read: where
// the notice's first byte would run on a reference or an '&' they leave
// open, that byte is written as a reference with its ';'. Whatever block
// or line edge falls near it; the year mode's notices begin with the bytes
// they had.
TEST(EveryForm, TheNoticeRunsOnNoReferenceTheBytesBeforeLeaveOpen) {
  struct Case {
    std::string find, notice, line, expected;
  };
  const std::string sign = "\xc2\xa9";
  const std::vector<Case> cases = {
      {sign + " 2002 Acme", "2003 Acme", "<p>&#160&#169 2002 Acme</p>", "<p>&#160&#50;003 Acme</p>"},
      {sign + " 2002 Acme", "2003 Acme", "<p>&#160" + sign + " 2002 Acme</p>", "<p>&#160&#50;003 Acme</p>"},
      {"Acme 2002", "2003 Acme", "<p>&#160Acme 2002</p>", "<p>&#160&#50;003 Acme</p>"},
      {"Acme 2002", "2003 Acme", "<p>&#xA0Acme 2002</p>", "<p>&#xA0Acme 2002</p>"},  // "Ac": digits
      {sign, "1", "&#&#169 x", "&#&#49; x"},
      {sign, "1", "&#x&#169 x", "&#x&#49; x"},
      {sign, "Ax", "&#X" + sign + sign + " x", "&#X&#65;x" + sign + " x"},
      {sign, "a", "&#xa&copy;", "&#xa&#97;"},
      {sign, "py", "&co&#169 x", "&co&#112;y x"},
      {sign, "x", "&amp&#169 x", "&amp&#120; x"},  // an attribute's value reads no name then
      {sign, "=", "&amp&#169 x", "&amp&#61; x"},
      // Nothing left open, or nothing the notice runs on.
      {sign, "-", "&amp&#169 x", "&amp- x"},
      {sign, "2", "&#160;&#169 x", "&#160;2 x"},
      {sign, "2", "&#160 &#169 x", "&#160 2 x"},
      {sign, "2", "&&#169 x", "&2 x"},
      {sign, "g", "&#xa&copy;", "&#xag"},
      {"Acme 2002", "2003 Acme", "Acme 2002", "2003 Acme"},  // a line's start
      {sign, sign + "2", "&#160&#169 x", "&#160&#169;2 x"},
  };
  for (const Case& c : cases) {
    const PageMatcher every(c.find, c.notice, {.every_form = true}, Encoding("utf-8"));
    EXPECT_EQ(Pass(c.line + "\r\n", every.get(), LineEnds::kCrLf), c.expected + "\r\n") << c.line;
    // Far enough into their lines that the bytes before went out with
    // an earlier block; after a line whose bytes held back at its end
    // follow a reference left open.
    const std::string far(2 * every.get().max_length(), '.');
    const std::string open = far + "&#160" + far.substr(0, every.get().max_length()) + "\n";
    const std::string page = open + c.line + "\n" + far + c.line + "\r\n" + far + c.line;
    const std::string expected = open + c.expected + "\n" + far + c.expected + "\r\n" + far + c.expected;
    for (std::size_t size = 1; size <= 12; ++size)
      EXPECT_EQ(testing::PassInPieces(page, every.get(), size), expected)
          << c.line << ", pieces of " << size;
  }
  for (const bool keep : {false, true}) {
    const RewriteMode mode{.every_form = true, .keep_line_ends = keep, .years = 2026};
    const PageMatcher years("Copyright", "", mode, Encoding("utf-8"));
    EXPECT_EQ(Pass("&ampCopyright 2011 A\r\n", years.get(), mode.line_ends()),
              "&ampCopyright 2011-2026 A\r\n");
  }
}

// The matches left in a text are counted as the pass finds them, in
// pieces of any size: a reference without its semicolon at a piece's end
// counts only once the bytes after show that it ends there (or none come).
TEST(EveryForm, OccurrencesLeftAreCountedWhereTheBytesAfterTell) {
  const std::vector<std::pair<std::string, std::uint64_t>> cases = {
      {"&#1690 x", 0}, {"&#169", 1},   {"&#1690 &#169 x\n&#169", 2}, {"&copyx", 0},
      {"&copy", 1},    {"&copy;", 1},  {"&#xA9F&#xA9", 1},          {"&#169;0", 1},
  };
  const EveryFormMatcher matcher("\xc2\xa9", "(c)", Encoding("utf-8"));
  for (const auto& [text, count] : cases)
    for (std::size_t size = 1; size <= 12; ++size) {
      OccurrenceCounter counter(&matcher);
      for (std::size_t at = 0; at < text.size(); at += size) counter.Tap(std::string_view(text).substr(at, size));
      EXPECT_EQ(counter.count(), count) << text << ", pieces of " << size;
    }
}

// No reference stands for U+0080 to U+009F (their numbers are
// windows-1252's): in a notice written as references they go in the
// page's encoding.
TEST(EveryForm, ANoticesC1CharactersGoInThePagesEncoding) {
  const std::string nel = "\xc2\x85", sign = "\xc2\xa9";
  const EveryFormMatcher matcher(sign + " 2002", nel + " 2003 " + sign, Encoding("utf-8"));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"&copy; 2002", nel + " 2003 &copy;"},
      {"&#169; 2002", nel + " 2003 &#169;"},
      {"&#xA9 2002", nel + " 2003 &#xA9;"},
      {sign + " 2002", nel + " 2003 " + sign},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(Pass(line, matcher, LineEnds::kKeep), expected) << line;
}

TEST(EveryForm, WritesTheNoticeInTheFormOfWhatItReplaces) {
  struct Case {
    std::string name, encoding, line, notice, expected;
  };
  // The notice holds ©, an en dash (named in HTML, in windows-1252 but not
  // in ISO-8859-2) and a character without a name (U+2E3A, two-em dash).
  const std::string notice = "\xc2\xa9 2003 \xe2\x80\x93 \xe2\xb8\xba";
  const std::vector<Case> cases = {
      {"UTF-8", "utf-8", "(c)", notice, notice},
      {"windows-1252 holds the en dash", "windows-1252", "(c)", notice, "\xa9 2003 \x96 &#11834;"},
      {"ISO-8859-2 holds neither", "iso-8859-2", "(c)", notice, "&#169; 2003 &#8211; &#11834;"},
      {"named", "utf-8", "&copy;", notice, "&copy; 2003 &ndash; &#11834;"},
      {"decimal", "utf-8", "&#169;", notice, "&#169; 2003 &#8211; &#11834;"},
      {"hex", "utf-8", "&#xa9;", notice, "&#xa9; 2003 &#x2013; &#x2e3a;"},
      {"an ASCII notice is as typed", "utf-8", "&#169;", "(c) 2003", "(c) 2003"},
  };
  for (const Case& c : cases) {
    const std::string find = c.line == "(c)" ? "(c)" : "\xc2\xa9";
    const EveryFormMatcher matcher(find, c.notice, Encoding(c.encoding));
    EXPECT_EQ(Pass(c.line, matcher, LineEnds::kKeep), c.expected) << c.name;
  }
}

TEST(EveryForm, AMixedNoticeTakesTheFormOfItsFirstCharacter) {
  const std::string find = "\xc2\xa9 2002 Acme \xe2\x80\x94 Foo";
  const std::string notice = "\xc2\xa9 2003 Acme \xe2\x80\x94 Foo";
  const EveryFormMatcher matcher(find, notice, Encoding("utf-8"));
  EXPECT_EQ(Pass("&copy; 2002 Acme &#8212; Foo", matcher, LineEnds::kKeep),
            "&copy; 2003 Acme &mdash; Foo");
  EXPECT_EQ(Pass("&#169; 2002 Acme \xe2\x80\x94 Foo", matcher, LineEnds::kKeep),
            "&#169; 2003 Acme &#8212; Foo");
  EXPECT_EQ(Pass("\xc2\xa9 2002 Acme &mdash; Foo", matcher, LineEnds::kKeep), notice);
}

TEST(EveryForm, FindsTheFirstMatchInEachLineWhateverItsForm) {
  const EveryFormMatcher matcher("\xc2\xa9", "(c)", Encoding("utf-8"));
  EXPECT_EQ(Pass("a &#169; b \xc2\xa9 c &copy;\n&copy;&copy;\n", matcher, LineEnds::kKeep),
            "a (c) b \xc2\xa9 c &copy;\n(c)&copy;\n");
  // Through blocks of every size the streaming pass holds back a tail as
  // long as the longest spelling.
  std::string page;
  for (int i = 0; i < 3000; ++i) page += "text &#0000169; more\n";
  std::string expected;
  for (int i = 0; i < 3000; ++i) expected += "text (c) more\n";
  EXPECT_EQ(Pass(page, matcher, LineEnds::kKeep), expected);
}

TEST(EveryForm, IsInactiveForTextsThatCannotLieInALine) {
  EXPECT_FALSE(EveryFormMatcher("", "x", Encoding("utf-8")).active());
  EXPECT_FALSE(EveryFormMatcher("a\rb", "x", Encoding("utf-8")).active());
  EXPECT_TRUE(EveryFormMatcher("a\nb", "x", Encoding("utf-8")).active());
  EXPECT_FALSE(EveryFormMatcher("a\nb", "x", Encoding("utf-8"), LineEnds::kKeep).active());
}

// A matcher for every form is made once for each encoding, texts and mode,
// and pages on several threads at once share it.
TEST(EveryForm, PagesInOneEncodingShareOneMatcher) {
  const std::string find = "\xc2\xa9 2002 Acme", notice = "\xc2\xa9 2003 Acme";
  const RewriteMode every{.every_form = true};
  const RewriteMode kept{.every_form = true, .keep_line_ends = true};
  const PageMatcher first(find, notice, every, Encoding("latin1"));
  EXPECT_EQ(&PageMatcher(find, notice, every, Encoding("latin1")).get(), &first.get());
  EXPECT_NE(&PageMatcher(find, notice, every, Encoding("utf-8")).get(), &first.get());
  EXPECT_NE(&PageMatcher(find, "(c) 2003", every, Encoding("latin1")).get(), &first.get());
  EXPECT_NE(&PageMatcher("2002", notice, every, Encoding("latin1")).get(), &first.get());
  EXPECT_NE(&PageMatcher(find, notice, kept, Encoding("latin1")).get(), &first.get());
  EXPECT_NE(&PageMatcher(find, notice, {.every_form = true, .years = 2026}, Encoding("latin1")).get(),
            &first.get());

  struct Page {
    const char* label;
    std::string bytes, expected;
  };
  const std::vector<Page> pages = {
      {"latin1", "<p>\xa9 2002 Acme</p>", "<p>\xa9 2003 Acme</p>\r\n"},
      {"utf-8", "<p>\xc2\xa9 2002 Acme</p>", "<p>\xc2\xa9 2003 Acme</p>\r\n"},
      {"shift_jis", "<p>&copy; 2002 Acme</p>", "<p>&copy; 2003 Acme</p>\r\n"},
  };
  std::vector<int> wrong(6);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < wrong.size(); ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        const Page& page = pages[(t + static_cast<std::size_t>(round)) % pages.size()];
        const PageMatcher matcher(find, notice, every, Encoding(page.label));
        wrong[t] += Pass(page.bytes, matcher.get(), LineEnds::kCrLf) != page.expected;
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (const int w : wrong) EXPECT_EQ(w, 0);
}

// What a numeric reference at a text's start reads as, and where it ends:
// at the first byte that is no digit, a ';' there taken with it.
TEST(NumericReferences, ReadAsTheTokenizerReadsThem) {
  struct Case {
    std::string text;
    std::size_t length;
    char32_t code;
    bool semicolon, cut;
  };
  const std::vector<Case> cases = {
      {"&#169;", 6, 0xa9, true, false},
      {"&#169 2002", 5, 0xa9, false, false},
      {"&#169", 5, 0xa9, false, true},  // more digits may follow
      {"&#X00e9z", 7, 0xe9, false, false},
      {"&#150", 5, 0x2013, false, true},
      {"&#x9D;", 6, 0x9d, true, false},  // windows-1252 has no character there
      {"&#0", 3, 0xfffd, false, true},
      {"&#xD800;", 8, 0xfffd, true, false},
      {"&#x10FFFF;", 10, 0x10ffff, true, false},
      {"&#x110000;", 10, 0xfffd, true, false},
      {"&#" + std::string(64, '9') + ";", 67, 0xfffd, true, false},
      {"&#" + std::string(65, '0') + "1;", 0, 0, true, false},  // longer than is read
      {"&#x;", 0, 0, true, false},
      {"&#;", 0, 0, true, false},
      {"&#a", 0, 0, true, false},
      {"&#xg", 0, 0, true, false},
      {"&#x", 0, 0, true, true},
      {"&#", 0, 0, true, true},
      {"&", 0, 0, true, true},
      {"&copy;", 0, 0, true, false},
  };
  for (const Case& c : cases) {
    const NumericReference ref = ReadNumericReference(c.text);
    EXPECT_EQ(ref.length, c.length) << c.text;
    EXPECT_EQ(ref.cut, c.cut) << c.text;
    if (c.length == 0) continue;
    EXPECT_EQ(ref.code, c.code) << c.text;
    EXPECT_EQ(ref.style.semicolon, c.semicolon) << c.text;
  }
  const NumericReference hex = ReadNumericReference("&#X00e9z");
  EXPECT_TRUE(hex.style.hex && hex.style.upper_x && hex.style.lower_digits);
}

TEST(NamedReferences, ComeFromTheHtmlTable) {
  ASSERT_FALSE(NamesOf(0xa9).empty());
  EXPECT_STREQ(NamesOf(0xa9).front().name, "copy");
  EXPECT_STREQ(NamesOf(0xa0).front().name, "nbsp");
  EXPECT_STREQ(NamesOf(0x2013).front().name, "ndash");
  EXPECT_STREQ(NamesOf(0xa8).front().name, "uml");  // HTML 4's name first
  EXPECT_EQ(NamesOf(0xa9).size(), 2u);              // copy, COPY
  EXPECT_TRUE(NamesOf(0x2e3a).empty());
  EXPECT_TRUE(NamesOf('&').empty());  // only characters beyond ASCII
  EXPECT_EQ(kNamedReferenceCount, 1987u);
}

}  // namespace
}  // namespace quillane
