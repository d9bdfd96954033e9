// The batch with both options on, over a table of pages by encoding, by the
// form the copyright sign takes and by line ends: each page comes back with
// the notice replaced in the form it had and every other byte as it was;
// and the preview says the same.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/run/preview.h"
#include "engine/run/replace_batch.h"
#include "tests/support.h"

namespace quillane {
namespace {

using testing::ReadFile;
using testing::SameBytes;
using testing::TempDir;
using testing::WriteFile;

struct Encoding {
  std::string name;  // as the batch says it
  std::string head;  // the page's first line, which declares it (or not)
  std::string sign;  // © in it
};

struct Spelling {
  std::string name;
  std::string old_notice, new_notice;  // as the page spells them
  Form form;
};

struct Ends {
  std::string name;
  std::vector<std::string> ends;  // of the page's five lines
};

// The page: its head, then lines around two notices.
std::string PageWith(const Encoding& e, const std::string& notice, const Ends& ends) {
  const std::vector<std::string> lines = {e.head, "<p>" + notice + "</p>", "<p>plain text</p>",
                                          "<p>" + notice + "</p>", "</html>"};
  std::string page;
  for (std::size_t i = 0; i < lines.size(); ++i) page += lines[i] + ends.ends[i];
  return page;
}

const std::vector<Encoding> kEncodings = {
    {"UTF-8", "<html>", "\xc2\xa9"},
    {"UTF-8", "\xef\xbb\xbf<html>", "\xc2\xa9"},
    {"windows-1252", "<html><meta charset=\"iso-8859-1\">", "\xa9"},
    {"windows-1252", "<html><p>caf\xe9</p>", "\xa9"},
    {"ISO-8859-15", "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><html>", "\xa9"},
    {"windows-1250", "@charset \"windows-1250\"; /* <html> */", "\xa9"},
};

std::vector<Spelling> SpellingsIn(const Encoding& e) {
  return {
      {"raw", e.sign + " 2002 Acme", e.sign + " 2003 Acme", Form::kEncoding},
      {"&copy;", "&copy; 2002 Acme", "&copy; 2003 Acme", Form::kNamed},
      {"&#169;", "&#169; 2002 Acme", "&#169; 2003 Acme", Form::kDecimal},
      {"&#0169;", "&#0169; 2002 Acme", "&#169; 2003 Acme", Form::kDecimal},
      {"&#xA9;", "&#xA9; 2002 Acme", "&#xA9; 2003 Acme", Form::kHex},
      {"&#XA9;", "&#XA9; 2002 Acme", "&#XA9; 2003 Acme", Form::kHex},
      {"&#169", "&#169 2002 Acme", "&#169 2003 Acme", Form::kDecimal},
      {"&#xa9", "&#xa9 2002 Acme", "&#xa9 2003 Acme", Form::kHex},
      // Named first, so the notice is written with names; the en dash has one.
      {"mixed", "&copy; 2002 Acme &#8211; Web", "&copy; 2003 Acme &ndash; Web", Form::kNamed},
  };
}

const std::vector<Ends> kEnds = {
    {"LF", {"\n", "\n", "\n", "\n", "\n"}},
    {"CR LF", {"\r\n", "\r\n", "\r\n", "\r\n", "\r\n"}},
    {"CR", {"\r", "\r", "\r", "\r", "\r"}},
    {"mixed", {"\n", "\r\n", "\r", "\n", "\r\n"}},
    {"none at the end", {"\n", "\n", "\n", "\n", ""}},
};

constexpr RewriteMode kBoth{.every_form = true, .keep_line_ends = true};

TEST(EveryFormBatch, ReplacesTheNoticeInEachFormKeepingEveryOtherByte) {
  const std::string find = "\xc2\xa9 2002 Acme \xe2\x80\x93 Web";
  const std::string notice = "\xc2\xa9 2003 Acme \xe2\x80\x93 Web";
  const std::string find_short = "\xc2\xa9 2002 Acme", notice_short = "\xc2\xa9 2003 Acme";
  TempDir dir;
  const std::string path = dir / "page.html";
  for (const Encoding& e : kEncodings) {
    for (const Spelling& s : SpellingsIn(e)) {
      const bool mixed = s.name == "mixed";
      for (const Ends& ends : kEnds) {
        const std::string what = e.head + ", " + s.name + ", " + ends.name;
        const std::string before = PageWith(e, s.old_notice, ends);
        WriteFile(path, before);
        const PagePreview p = PreviewPage(path, mixed ? find : find_short,
                                          mixed ? notice : notice_short, 5, false, kBoth);
        PageOutcome done;
        RunReplaceBatch(VectorFileList({{path, true}}), mixed ? find : find_short,
                        mixed ? notice : notice_short,
                        {.page_rewritten = [&](const PageOutcome& o) { done = o; }, .mode = kBoth});
        EXPECT_TRUE(SameBytes(PageWith(e, s.new_notice, ends), ReadFile(path))) << what;
        EXPECT_EQ(done.encoding, e.name) << what;
        EXPECT_EQ(done.pass_one, 2u) << what;
        EXPECT_EQ(done.by_form[static_cast<std::size_t>(s.form)], 2u) << what;
        EXPECT_EQ(p.outcome.encoding, done.encoding) << what;
        EXPECT_EQ(p.outcome.by_form, done.by_form) << what;
        EXPECT_EQ(p.outcome.bytes_after, done.bytes_after) << what;
        EXPECT_EQ(p.outcome.line_ends_changed, 0u) << what;
      }
    }
  }
}

TEST(EveryFormBatch, ACharacterTheEncodingCannotHoldIsADecimalReference) {
  struct Case {
    std::string page, expected;
  };
  // The notice brings an arrow, which neither Latin-1 nor windows-1252
  // holds, and a euro sign, which windows-1252 holds (0x80) but KOI8-R does
  // not.
  const std::string find = "\xc2\xa9 2002 Acme", notice = "\xc2\xa9 2003 Acme \xe2\x86\x92 \xe2\x82\xac";
  const std::vector<Case> cases = {
      {"<meta charset=latin1>\n\xa9 2002 Acme\n", "<meta charset=latin1>\n\xa9 2003 Acme &#8594; \x80\n"},
      {"<meta charset=koi8-r>\n\xbf 2002 Acme\n",
       "<meta charset=koi8-r>\n\xbf 2003 Acme &#8594; &#8364;\n"},
      // ISO-8859-2 has no copyright sign: its byte 0xA9 is another letter.
      {"<meta charset=iso-8859-2>\n\xa9 2002 Acme\n", "<meta charset=iso-8859-2>\n\xa9 2002 Acme\n"},
      {"\xc2\xa9 2002 Acme\n", "\xc2\xa9 2003 Acme \xe2\x86\x92 \xe2\x82\xac\n"},
      {"&copy; 2002 Acme\n", "&copy; 2003 Acme &rarr; &euro;\n"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    WriteFile(dir / "page.html", c.page);
    RunReplaceBatch(VectorFileList({{dir / "page.html", true}}), find, notice, {.mode = kBoth});
    EXPECT_EQ(ReadFile(dir / "page.html"), c.expected) << c.page;
  }
}

// A page that declares no encoding was read in a guessed one: a notice's
// characters beyond ASCII go in as references, unless the match showed
// such a character in the page's own bytes.
TEST(EveryFormBatch, AGuessedEncodingGetsReferences) {
  struct Case {
    std::string page, find, expected;
  };
  const std::string notice = "\xc2\xa9 2003 Acme \xe2\x80\x93 Web";
  const std::vector<Case> cases = {
      {"<p>Acme 2002</p>\n", "Acme 2002", "<p>&copy; 2003 Acme &ndash; Web</p>\n"},
      {"<p>caf\xe9</p><p>Acme 2002</p>\n", "Acme 2002", "<p>caf\xe9</p><p>&copy; 2003 Acme &ndash; Web</p>\n"},
      {"<p>\xc2\xa9 2002</p>\n", "\xc2\xa9 2002", "<p>" + notice + "</p>\n"},
      {"<meta charset=utf-8><p>Acme 2002</p>\n", "Acme 2002", "<meta charset=utf-8><p>" + notice + "</p>\n"},
      {"<meta charset=latin1><p>Acme 2002</p>\n", "Acme 2002",
       "<meta charset=latin1><p>\xa9 2003 Acme \x96 Web</p>\n"},
      {"\xef\xbb\xbf<p>Acme 2002</p>\n", "Acme 2002", "\xef\xbb\xbf<p>" + notice + "</p>\n"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    WriteFile(dir / "page.html", c.page);
    RunReplaceBatch(VectorFileList({{dir / "page.html", true}}), c.find, notice, {.mode = kBoth});
    EXPECT_EQ(ReadFile(dir / "page.html"), c.expected) << c.page;
  }
}

}  // namespace
}  // namespace quillane
