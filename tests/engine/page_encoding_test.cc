// Finding a page's encoding as browsers do, and telling UTF-16 and UTF-32
// pages from pages of bytes.

#include "engine/forms/page_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillane {
namespace {

// Finds a page's encoding by feeding it to a sniffer in small pieces, as a reader of blocks would,
// and stopping once the sniffer is settled. The tests check the name found and where it came from,
// at several piece sizes, and then the moment of settling itself. Result can be asked for at any
// time, settled or not: an empty page is never fed and still gets an answer. The labels and the
// telling of UTF-16 and UTF-32 are tested apart from the sniffer, by direct calls.
PageEncoding Sniff(const std::string& page, std::size_t piece = 7) {
  EncodingSniffer sniffer;
  for (std::size_t at = 0; at < page.size() && !sniffer.settled(); at += piece)
    sniffer.Feed(std::string_view(page).substr(at, piece));
  return sniffer.Result();
}

TEST(PageEncoding, IsFoundAsBrowsersFindIt) {
  struct Case {
    std::string name, page, encoding, source;
  };
  // Longer than the 1,024 bytes searched for a declaration, so whatever follows it lies outside
  // that search but still counts when the bytes are checked as UTF-8.
  const std::string pad(1100, ' ');
  // The names expected are those the labels stand for, not the labels as written: iso-8859-1 gives
  // windows-1252 and greek gives ISO-8859-7. In the first row a byte order mark and a meta
  // disagree, and the mark wins.
  const std::vector<Case> cases = {
      {"byte order mark", "\xef\xbb\xbf<meta charset=latin1>\xa9", "UTF-8", "byte order mark"},
      {"meta charset", "<html><head><meta charset=\"iso-8859-1\">", "windows-1252", "meta"},
      {"meta charset unquoted, upper case", "<META CHARSET=UTF-8>\xa9", "UTF-8", "meta"},
      {"http-equiv", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-2\">",
       "ISO-8859-2", "meta"},
      {"http-equiv, content first",
       "<meta content='text/html;charset=koi8-r' http-equiv='content-type'>", "KOI8-R", "meta"},
      {"http-equiv in upper case", "<META HTTP-EQUIV=Content-Type CONTENT='Text/HTML; CHARSET=KOI8-R'>",
       "KOI8-R", "meta"},
      {"content without http-equiv is no declaration",
       "<meta content=\"text/html; charset=koi8-r\">\xa9", "windows-1252", "not UTF-8"},
      {"a meta inside a comment does not count", "<!-- <meta charset=koi8-r> -->", "UTF-8",
       "valid UTF-8"},
      {"an unknown label is passed over", "<meta charset=klingon><meta charset=cp1251>",
       "windows-1251", "meta"},
      {"UTF-16 in a meta means UTF-8", "<meta charset=utf-16>", "UTF-8", "meta"},
      {"a meta after the first 1,024 bytes does not count", pad + "<meta charset=koi8-r>",
       "UTF-8", "valid UTF-8"},
      {"XML declaration", "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>\n<html>",
       "ISO-8859-15", "XML declaration"},
      {"CSS @charset", "@charset \"windows-1250\";\nbody {}", "windows-1250", "@charset"},
      {"attributes with > in quotes", "<a title=\"x>y\"><meta charset=greek>", "ISO-8859-7",
       "meta"},
      {"undeclared, valid UTF-8", "<p>\xc2\xa9 2002</p>", "UTF-8", "valid UTF-8"},
      {"undeclared, not UTF-8", "<p>\xa9 2002</p>", "windows-1252", "not UTF-8"},
      {"an overlong form is not UTF-8", "\xc0\xaf", "windows-1252", "not UTF-8"},
      {"a surrogate is not UTF-8", "\xed\xa0\x80", "windows-1252", "not UTF-8"},
      {"a four-byte character across pieces", "<p>\xf0\x9f\x98\x80 2002</p>", "UTF-8",
       "valid UTF-8"},
      {"above U+10FFFF is not UTF-8", "<p>\xf4\x90\x80\x80</p>", "windows-1252", "not UTF-8"},
      {"a cut sequence at the end is not UTF-8", "ab\xe2\x82", "windows-1252", "not UTF-8"},
      {"a byte that is not UTF-8 far into the page", pad + "<p>\xa9 2002</p>", "windows-1252",
       "not UTF-8"},
      {"a character far into the page, across pieces", pad + "<p>\xe2\x80\x93 2002</p>", "UTF-8",
       "valid UTF-8"},
      {"a declaration holds whatever the bytes after it", "<meta charset=utf-8>" + pad + "\xa9",
       "UTF-8", "meta"},
      {"empty page", "", "UTF-8", "valid UTF-8"},
  };
  for (const Case& c : cases) {
    // Pieces of one byte cut every tag and every character; 4096 holds each of these pages whole.
    // The answer must not depend on it.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
      const PageEncoding e = Sniff(c.page, piece);
      EXPECT_EQ(e.name, c.encoding) << c.name;
      EXPECT_EQ(e.source, c.source) << c.name;
      EXPECT_FALSE(e.iconv.empty()) << c.name;
    }
  }
}

TEST(PageEncoding, SettlesAsSoonAsTheRestCannotMatter) {
  EncodingSniffer declared;
  declared.Feed("<meta charset=utf-8>" + std::string(2000, 'a'));
  EXPECT_TRUE(declared.settled());
  // A byte that is not UTF-8 settles nothing before the prescan's 1,024
  // bytes are in: a declaration there still says the encoding.
  EncodingSniffer broken;
  broken.Feed("\xa9");
  EXPECT_FALSE(broken.settled());
  // With the first byte this makes 1,032 bytes, just past the 1,024 of the search, so the sniffer
  // can settle. The declaration then wins over the byte that is not UTF-8.
  broken.Feed(" 2002 <meta charset=iso-8859-2>" + std::string(1000, 'a'));
  EXPECT_TRUE(broken.settled());
  EXPECT_EQ(broken.Result().name, "ISO-8859-2");
  EXPECT_EQ(Sniff("\xa9 2002 <meta charset=iso-8859-2>" + std::string(2000, 'a')).name, "ISO-8859-2");
  EncodingSniffer undeclared;
  // The same stray byte without a declaration: once the search is over with nothing found, that
  // byte alone decides.
  undeclared.Feed("\xa9" + std::string(2000, 'a'));
  EXPECT_TRUE(undeclared.settled());
  EXPECT_EQ(undeclared.Result().name, "windows-1252");
  EncodingSniffer plain;
  plain.Feed(std::string(2000, 'a'));
  EXPECT_FALSE(plain.settled());  // a later byte may still not be UTF-8
  plain.Feed("\xe2\x80");
  EXPECT_FALSE(plain.settled());  // the next bytes may end the character
  plain.Feed("\x93");
  // The three bytes E2 80 93 came in two feeds and make one character, so the page is valid. Had
  // it ended after the first two, it would have counted as not UTF-8, as the cut sequence in the
  // table does.
  EXPECT_EQ(plain.Result().source, "valid UTF-8");
}

TEST(PageEncoding, LabelsAreTakenAsBrowsersTakeThem) {
  EXPECT_EQ(EncodingOfLabel(" Latin1 ").name, "windows-1252");
  EXPECT_EQ(EncodingOfLabel("US-ASCII").name, "windows-1252");
  EXPECT_EQ(EncodingOfLabel("sjis").name, "Shift_JIS");
  EXPECT_EQ(EncodingOfLabel("utf8").name, "UTF-8");
  // An unknown label gives an empty name and no fallback, so a caller can tell it from a label
  // that was understood.
  EXPECT_EQ(EncodingOfLabel("utf-9").name, "");
}

TEST(WideText, UtfSixteenAndThirtyTwoAreTold) {
  struct Case {
    std::string name, head, kind;
  };
  // The lengths are given because the texts contain NUL bytes, and a string made from the bare
  // literal would stop at the first. A length has to be counted again when its text changes. The
  // UTF-32 LE mark begins with the same two bytes as the UTF-16 LE mark, FF FE, so only the two
  // NUL bytes after them tell the first row from the third.
  const std::vector<Case> cases = {
      {"UTF-16 LE mark", std::string("\xff\xfe<\0h\0", 6), "UTF-16"},
      {"UTF-16 BE mark", std::string("\xfe\xff\0<\0h", 6), "UTF-16"},
      {"UTF-32 LE mark", std::string("\xff\xfe\0\0<\0\0\0", 8), "UTF-32"},
      {"UTF-32 BE mark", std::string("\0\0\xfe\xff\0\0\0<", 8), "UTF-32"},
      {"UTF-16 LE without mark", std::string("<\0p\0>\0\r\0\n\0", 10), "UTF-16"},
      {"UTF-16 BE without mark", std::string("\0<\0p\0>", 6), "UTF-16"},
      {"UTF-32 LE without mark", std::string("<\0\0\0p\0\0\0", 8), "UTF-32"},
      {"bytes", "<p>\xa9 2002</p>\r\n", ""},
      {"a NUL or two among bytes", std::string("a\0b\r\n", 5), ""},
      {"only NUL bytes", std::string(64, '\0'), ""},
      {"UTF-8 mark", "\xef\xbb\xbfhello", ""},
      {"empty", "", ""},
      {"one byte", "a", ""},
  };
  // An empty kind means a page of bytes. Pages of nothing but NUL bytes, or with a stray one among
  // text, must fall there too, so a NUL alone is not enough to call a page wide.
  for (const Case& c : cases) EXPECT_EQ(WideTextKind(c.head), c.kind) << c.name;
}

}  // namespace
}  // namespace quillane
