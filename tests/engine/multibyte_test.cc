// Pages in encodings that spell characters in several bytes (Shift_JIS,
// EUC-JP, GBK, gb18030, Big5, EUC-KR): the find text matches only where
// its bytes are whole characters of the page, with every form of the text
// and as bytes, whatever the block edges; ISO-2022-JP pages are refused.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/forms/char_boundaries.h"
#include "engine/forms/line_pass.h"
#include "engine/forms/rewrite_mode.h"
#include "engine/run/page_facts.h"
#include "engine/run/preview.h"
#include "engine/run/replace_batch.h"
#include "engine/sys/io_error.h"
#include "tests/engine/copy_loops.h"
#include "tests/support.h"

namespace quillane {
namespace {

using testing::MakeOld;
using testing::ReadFile;
using testing::Stamp;
using testing::StampOf;
using testing::TempDir;
using testing::WriteFile;

// 日本 in UTF-8.
const std::string kNihon = "\xe6\x97\xa5\xe6\x9c\xac";

struct Encoding {
  std::string name, label;
  std::string nihon;   // 日本 in it
  std::string a_tail;  // a character whose last byte is "A" (none in EUC-JP)
  // Two characters whose bytes across the two are a third one's, given in
  // UTF-8.
  std::string two, across_utf8;
};

const std::vector<Encoding> kEncodings = {
    // ア is 83 41; メ乢 is 83 81 9B A4, across them 81 9B is ○.
    {"Shift_JIS", "shift_jis", "\x93\xfa\x96\x7b", "\x83\x41", "\x83\x81\x9b\xa4", "\xe2\x97\x8b"},
    // あい is A4 A2 A4 A4, across them A2 A4 is △.
    {"EUC-JP", "euc-jp", "\xc6\xfc\xcb\xdc", "", "\xa4\xa2\xa4\xa4", "\xe2\x96\xb3"},
    // 丄 is 81 41; 中文 is D6 D0 CE C4, across them D0 CE is 形.
    {"GBK", "gbk", "\xc8\xd5\xb1\xbe", "\x81\x41", "\xd6\xd0\xce\xc4", "\xe5\xbd\xa2"},
    {"gb18030", "gb18030", "\xc8\xd5\xb1\xbe", "\x81\x41", "\xd6\xd0\xce\xc4", "\xe5\xbd\xa2"},
    // ず is C7 41; ご一 is C6 FA A4 40, across them FA A4 is 凑.
    {"Big5", "big5", "\xa4\xe9\xa5\xbb", "\xc7\x41", "\xc6\xfa\xa4\x40", "\xe5\x87\x91"},
    // 갂 is 81 41; ぁ三 is AA A1 DF B2, across them A1 DF is ◆.
    {"EUC-KR", "euc-kr", "\xec\xed\xdc\xe2", "\x81\x41", "\xaa\xa1\xdf\xb2", "\xe2\x97\x86"},
};

struct Case {
  std::string name;
  bool every_form;
  std::string find, notice, body, expected;  // expected "": left alone
};

std::vector<Case> CasesIn(const Encoding& e) {
  std::vector<Case> cases;
  for (const bool every_form : {false, true}) {
    if (!e.a_tail.empty()) {
      cases.push_back({"the text's first byte ends a character", every_form, "Acme 2002",
                       "(c) Acme 2003", "<p>" + e.a_tail + "cme 2002</p>\r\n", ""});
      cases.push_back({"the first bytes inside a character, the next on characters", every_form,
                       "Acme 2002", "Acme 2003",
                       "<p>" + e.a_tail + "cme 2002 Acme 2002</p>\r\n",
                       "<p>" + e.a_tail + "cme 2002 Acme 2003</p>\r\n"});
    }
  }
  cases.push_back({"a character across two", true, e.across_utf8, "X", "<p>" + e.two + "</p>\r\n", ""});
  cases.push_back({"its bytes across two characters", false, e.two.substr(1, 2), "X",
                   "<p>" + e.two + "</p>\r\n", ""});
  cases.push_back({"characters on characters", true, kNihon + " Acme 2002", kNihon + " Acme 2003",
                   "<p>" + e.two + e.nihon + " Acme 2002</p>\r\n",
                   "<p>" + e.two + e.nihon + " Acme 2003</p>\r\n"});
  cases.push_back({"bytes on characters", false, e.nihon + " Acme 2002", e.nihon + " Acme 2003",
                   "<p>" + e.two + e.nihon + " Acme 2002</p>\r\n",
                   "<p>" + e.two + e.nihon + " Acme 2003</p>\r\n"});
  return cases;
}

TEST(Multibyte, MatchesOnlyWholeCharacters) {
  TempDir dir;
  const std::string path = dir / "page.html";
  for (const Encoding& e : kEncodings) {
    const std::string head = "<html><meta charset=\"" + e.label + "\">\r\n";
    for (const Case& c : CasesIn(e)) {
      for (const bool keep : {false, true}) {
        const std::string what = e.name + ": " + c.name + (c.every_form ? ", every form" : ", bytes") +
                                 (keep ? ", line ends kept" : "");
        const RewriteMode mode{.every_form = c.every_form, .keep_line_ends = keep};
        WriteFile(path, head + c.body);
        MakeOld(path);
        const Stamp before = StampOf(path);
        const PagePreview p = PreviewPage(path, c.find, c.notice, 5, false, mode);
        PageOutcome done;
        bool unchanged = false;
        RunReplaceBatch(VectorFileList({{path, true}}), c.find, c.notice,
                        {.page_rewritten = [&](const PageOutcome& o) { done = o; },
                         .mode = mode,
                         .page_unchanged = [&](const PageOutcome&) { unchanged = true; }});
        EXPECT_EQ(ReadFile(path), head + (c.expected.empty() ? c.body : c.expected)) << what;
        EXPECT_EQ(unchanged, c.expected.empty()) << what;
        EXPECT_EQ(p.outcome.pass_one, c.expected.empty() ? 0u : 1u) << what;
        if (c.expected.empty()) {
          EXPECT_EQ(StampOf(path), before) << what;
        } else {
          EXPECT_EQ(done.encoding, c.every_form ? e.name : "") << what;
        }
      }
    }
  }
}

// The page after a run over it alone.
std::string Replaced(const std::string& page, std::string_view find, std::string_view notice,
                     const RewriteMode& mode) {
  TempDir dir;
  WriteFile(dir / "page.html", page);
  RunReplaceBatch(VectorFileList({{dir / "page.html", true}}), find, notice, {.mode = mode});
  return ReadFile(dir / "page.html");
}

// gb18030's characters of four bytes hold digits: © is 81 30 84 38.
TEST(Multibyte, FourByteCharactersOfGb18030AreWhole) {
  const std::string head = "<meta charset=gb18030>\n";
  const std::string find = "\xc2\xa9 2002", notice = "\xc2\xa9 2003 \xe2\x80\x93 Acme";
  const std::string sign = "\x81\x30\x84\x38", dash = "\xa8\x43";
  const RewriteMode every{.every_form = true, .keep_line_ends = true};
  const std::string page = head + "<p>" + sign + " 2002</p>\n";
  // The last byte of the sign and what follows are not "8 2002".
  EXPECT_EQ(Replaced(page, "8 2002", "9 2003", {.keep_line_ends = true}), page);
  EXPECT_EQ(Replaced(page, "0\x84", "x", {.keep_line_ends = true}), page);
  EXPECT_EQ(Replaced(page, find, notice, every),
            head + "<p>" + sign + " 2003 " + dash + " Acme</p>\n");
}

TEST(Multibyte, BlockEdgesChangeNothing) {
  const Encoding& sjis = kEncodings.front();
  const PageEncoding encoding = EncodingOfLabel(sjis.label);
  // Long lines of characters whose last byte is "A", with the text's bytes
  // inside characters, then on characters (at the end of some lines).
  std::string page, expected;
  for (int line = 0; line < 6; ++line) {
    std::string chars;
    for (int k = 0; k < 7 * line + 3; ++k) chars += sjis.a_tail;
    const std::string end = line % 2 == 0 ? "\n" : "";
    page += chars + "\x83" "Acme " + chars + "Acme" + end + chars + "\n";
    expected += chars + "\x83" "Acme " + chars + "Acne" + end + chars + "\n";
  }
  const PlainMatcher bytes("Acme", "Acne", LineEnds::kKeep, CharBoundaries(encoding));
  const RewriteMode every{.every_form = true, .keep_line_ends = true};
  const PageMatcher characters("Acme", "Acne", every, encoding);
  for (const Matcher* matcher : {static_cast<const Matcher*>(&bytes), &characters.get()}) {
    for (std::size_t size = 1; size <= 24; ++size)
      EXPECT_EQ(testing::PassInPieces(page, *matcher, size), expected) << "pieces of " << size;
  }
}

// How often the find text stays in the new text is counted on characters
// too, in bytes that come in pieces of any size.
TEST(Multibyte, OccurrencesLeftAreCountedOnCharacters) {
  const PageEncoding encoding = EncodingOfLabel("shift_jis");
  const PlainMatcher matcher("Acme", "x", LineEnds::kKeep, CharBoundaries(encoding));
  std::string text;
  for (int k = 0; k < 5; ++k) text += "\x83\x41\x83" "Acme \x83\x41" "Acme\n";  // one on characters a line
  for (std::size_t size = 1; size <= 16; ++size) {
    OccurrenceCounter counter(&matcher);
    for (std::size_t at = 0; at < text.size(); at += size) counter.Tap(std::string_view(text).substr(at, size));
    EXPECT_EQ(counter.count(), 5u) << "pieces of " << size;
  }
}

TEST(Multibyte, PagesWithShiftStatesAreRefusedBeforeAnythingIsMade) {
  struct Case {
    std::string page, refusal;
  };
  // 日本 in ISO-2022-JP, then "Acme 2002": its bytes 46 7C 4B 5C are "F|K\\".
  const std::vector<Case> cases = {
      {"<meta charset=iso-2022-jp>\n<p>\x1b$BF|K\\\x1b(B Acme 2002</p>\n", "ISO-2022-JP"},
      {"<?xml version=\"1.0\" encoding=\"ISO-2022-KR\"?>\n<p>F| Acme 2002</p>\n", "ISO-2022-KR"},
      {"<meta http-equiv=content-type content=\"text/html; charset=HZ-GB-2312\">\n~{F|~} Acme 2002\n",
       "HZ-GB-2312"},
  };
  for (const Case& c : cases) {
    for (const bool every_form : {false, true}) {
      TempDir dir;
      const std::string path = dir / "page.html";
      WriteFile(path, c.page);
      std::string failure = "no failure";
      try {
        RunReplaceBatch(VectorFileList({{path, true}}), "F|", "x", {.mode = {.every_form = every_form}});
      } catch (const EInOutError& e) {
        failure = e.what();
      }
      EXPECT_EQ(failure, "A text file with shift states (" + c.refusal + ")");
      EXPECT_EQ(ReadFile(path), c.page);
      EXPECT_EQ(testing::Names(dir.path()), std::vector<std::string>{"page.html"});
    }
  }
}

}  // namespace
}  // namespace quillane
