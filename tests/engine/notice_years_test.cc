// Notices brought up to a year: a table of notices and what each becomes,
// in both line models and with every form of the text on and off; the
// matches across block edges; a run twice over the same pages; real pages.

#include "engine/forms/notice_years.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/forms/line_pass.h"
#include "engine/forms/rewrite_mode.h"
#include "engine/journal/journal.h"
#include "engine/journal/undo.h"
#include "engine/run/preview.h"
#include "engine/run/replace_batch.h"
#include "engine/sys/posix_file.h"
#include "tests/support.h"

namespace quillane {
namespace {

using testing::ReadFile;
using testing::SameBytes;
using testing::TempDir;
using testing::WriteFile;

// Runs pages through the year matcher and holds the bytes that come out, and the counts beside
// them, to expected ones. The table and the smaller tests go through one in-memory pass. The block
// edge tests read the same page from a file in blocks of many sizes and compare with that pass.
// The last tests go through the whole batch over files in a temporary folder, with preview,
// journal and undo. The expected texts spell out 2026 by hand, so this constant cannot change
// without them.
constexpr int kYear = 2026;

// One pass over `page` in memory with the year mode's matcher.
std::string Pass(const std::string& page, std::string_view head, const RewriteMode& mode,
                 const PageEncoding& encoding = {}, PassCounts* counts = nullptr) {
  // The replacement is empty, yet the expected texts keep their head: with a year set in the mode,
  // the matcher edits the years after the head and does not put the replacement in its place.
  const PageMatcher matcher(head, "", mode, encoding);
  LineReader reader(std::string_view(page), mode.line_ends());
  std::string out;
  LineWriter writer(out);
  // The counts are assigned whole to the caller's, so whatever an earlier pass left there is
  // overwritten, not added to.
  const PassCounts c = CopyReplacingFirst(reader, writer, matcher.get());
  if (counts != nullptr) *counts = c;
  return out;
}

// One line of a page without its line end, which the test adds. Where the verdict is anything but
// kUpdated, the expected text is the line itself, so a new row of that kind repeats it unchanged.
struct Case {
  std::string name, line, expected;
  YearsVerdict verdict;  // kNone: no notice
};

// The table is built on the first call and lives to the end of the program, so the reference stays
// good for every caller.
const std::vector<Case>& Cases() {
  using V = YearsVerdict;
  // Only the last element of a list is touched. A single year gains a range, so 2004, 2008, 2011
  // ends in 2011-2026, while a range has its end replaced, so 2008-2021 becomes 2008-2026. The new
  // dash copies one already in the list, with its blanks, and is a plain hyphen if there is none.
  // Literals are split after a byte such as \x93 because a hexadecimal escape takes in every
  // hexadecimal digit that follows, and the year's digits would become part of it.
  static const std::vector<Case> cases = {
      {"single year", "<p>Copyright 2011 Acme</p>", "<p>Copyright 2011-2026 Acme</p>", V::kUpdated},
      {"range", "Copyright 2000-2022 Acme", "Copyright 2000-2026 Acme", V::kUpdated},
      {"list", "Copyright 2004, 2008, 2011 Acme", "Copyright 2004, 2008, 2011-2026 Acme", V::kUpdated},
      {"list, no blanks", "Copyright 2004,2008 Acme", "Copyright 2004,2008-2026 Acme", V::kUpdated},
      {"list ending in a range", "Copyright 2004, 2008-2021 Acme", "Copyright 2004, 2008-2026 Acme",
       V::kUpdated},
      {"en dash in UTF-8", "Copyright 2000\xe2\x80\x93" "2022 A", "Copyright 2000\xe2\x80\x93" "2026 A",
       V::kUpdated},
      {"en dash named", "Copyright 2000&ndash;2022 A", "Copyright 2000&ndash;2026 A", V::kUpdated},
      {"en dash decimal", "Copyright 2000&#8211;2022 A", "Copyright 2000&#8211;2026 A", V::kUpdated},
      {"en dash hexadecimal", "Copyright 2000&#x2013;2022 A", "Copyright 2000&#x2013;2026 A",
       V::kUpdated},
      {"the list's dash for a last year", "Copyright 2000&ndash;2005, 2011 A",
       "Copyright 2000&ndash;2005, 2011&ndash;2026 A", V::kUpdated},
      {"blanks around the dash", "Copyright 2000 - 2022 A", "Copyright 2000 - 2026 A", V::kUpdated},
      {"the list's dash with its blanks", "Copyright 2000 &#x2013; 2005, 2011 A",
       "Copyright 2000 &#x2013; 2005, 2011 &#x2013; 2026 A", V::kUpdated},
      {"sign in UTF-8", "Copyright \xc2\xa9 2011 A", "Copyright \xc2\xa9 2011-2026 A", V::kUpdated},
      {"sign (c)", "Copyright (c) 2011 A", "Copyright (c) 2011-2026 A", V::kUpdated},
      {"sign (C)", "Copyright (C) 2011 A", "Copyright (C) 2011-2026 A", V::kUpdated},
      {"sign named", "Copyright &copy; 2011 A", "Copyright &copy; 2011-2026 A", V::kUpdated},
      {"sign decimal", "Copyright &#169; 2011 A", "Copyright &#169; 2011-2026 A", V::kUpdated},
      {"sign hexadecimal", "Copyright &#xA9; 2011 A", "Copyright &#xA9; 2011-2026 A", V::kUpdated},
      {"no-break spaces", "Copyright&nbsp;&copy;&nbsp;2011 A", "Copyright&nbsp;&copy;&nbsp;2011-2026 A",
       V::kUpdated},
      // Numeric references are read without their semicolon too, up to
      // the first byte that is no digit.
      {"sign and blanks as numbers without semicolons", "Copyright&#160&#169&#xa0 2011 A",
       "Copyright&#160&#169&#xa0 2011-2026 A", V::kUpdated},
      {"en dash as a number without its semicolon", "Copyright 2000 &#x2013 2005, 2011 A",
       "Copyright 2000 &#x2013 2005, 2011 &#x2013 2026 A", V::kUpdated},
      {"a sign whose digits run into the year", "Copyright &#1692011 A", "Copyright &#1692011 A",
       V::kNone},
      {"no blank at all", "Copyright2011", "Copyright2011-2026", V::kUpdated},
      {"a comma after the list", "Copyright 2004, Acme", "Copyright 2004-2026, Acme", V::kUpdated},
      {"a dash apart after the list", "Copyright 2004 - All rights", "Copyright 2004-2026 - All rights",
       V::kUpdated},
      {"future year", "Copyright 2030 Acme", "Copyright 2030 Acme", V::kFuture},
      {"range into the future", "Copyright 2020-2031 Acme", "Copyright 2020-2031 Acme", V::kFuture},
      {"current year", "Copyright 2026 Acme", "Copyright 2026 Acme", V::kCurrent},
      {"current range", "Copyright 2001, 2003-2026 Acme", "Copyright 2001, 2003-2026 Acme", V::kCurrent},
      {"two-digit year", "Copyright 02 Acme", "Copyright 02 Acme", V::kNotUnderstood},
      {"two-digit end", "Copyright 2002-05 Acme", "Copyright 2002-05 Acme", V::kNotUnderstood},
      {"present", "Copyright 2002-present Acme", "Copyright 2002-present Acme", V::kNotUnderstood},
      {"before 1900", "Copyright 1899 Acme", "Copyright 1899 Acme", V::kNotUnderstood},
      {"range backwards", "Copyright 2010-2005 Acme", "Copyright 2010-2005 Acme", V::kNotUnderstood},
      {"year after year", "Copyright 2004 2008 Acme", "Copyright 2004 2008 Acme", V::kNotUnderstood},
      {"two ranges in a row", "Copyright 2000-2005-2010", "Copyright 2000-2005-2010", V::kNotUnderstood},
      {"a letter after the year", "Copyright 2004a", "Copyright 2004a", V::kNotUnderstood},
      {"five digits", "Copyright 20041", "Copyright 20041", V::kNotUnderstood},
      // A list that goes on in a way it cannot be read is not brought up:
      // its last element would not be its end.
      {"a dash apart, then present", "Copyright 2012 - present A", "Copyright 2012 - present A",
       V::kNotUnderstood},
      {"a named dash apart, then present", "Copyright 2012 &ndash; Present A",
       "Copyright 2012 &ndash; Present A", V::kNotUnderstood},
      {"an em dash named", "Copyright 2012&mdash;2015 B", "Copyright 2012&mdash;2015 B",
       V::kNotUnderstood},
      {"an em dash in UTF-8", "Copyright 2012\xe2\x80\x94" "2015 B",
       "Copyright 2012\xe2\x80\x94" "2015 B", V::kNotUnderstood},
      {"a non-breaking hyphen", "Copyright 2012\xe2\x80\x91" "2015 B",
       "Copyright 2012\xe2\x80\x91" "2015 B", V::kNotUnderstood},
      {"an em dash as a number without its semicolon, then present", "Copyright 2012 &#8212 present A",
       "Copyright 2012 &#8212 present A", V::kNotUnderstood},
      {"a doubled dash", "Copyright 2012 -- 2015 E", "Copyright 2012 -- 2015 E", V::kNotUnderstood},
      {"a slash", "Copyright 2012/2015 C", "Copyright 2012/2015 C", V::kNotUnderstood},
      {"a slash apart", "Copyright 2012 / 2015 C", "Copyright 2012 / 2015 C", V::kNotUnderstood},
      {"a doubled comma", "Copyright 2012,,2015 F", "Copyright 2012,,2015 F", V::kNotUnderstood},
      {"a reference between", "Copyright 2012&amp;2015 F", "Copyright 2012&amp;2015 F",
       V::kNotUnderstood},
      {"to", "Copyright 2012 to 2015 D", "Copyright 2012 to 2015 D", V::kNotUnderstood},
      {"a range, then an em dash", "Copyright 2001 &ndash;2010, 2012&mdash;2015 t",
       "Copyright 2001 &ndash;2010, 2012&mdash;2015 t", V::kNotUnderstood},
      {"a dash apart before the holder", "Copyright 2012 &mdash; Acme", "Copyright 2012-2026 &mdash; Acme",
       V::kUpdated},
      {"no years", "Copyright notice 2004", "Copyright notice 2004", V::kNone},
      {"two notices in one line: the first",
       "Copyright 2011 A; Copyright 2012 B", "Copyright 2011-2026 A; Copyright 2012 B", V::kUpdated},
      {"a current notice first in its line",
       "Copyright 2026 A; Copyright 2012 B", "Copyright 2026 A; Copyright 2012 B", V::kCurrent},
      {"a head that is no notice, then one", "Copyright law; Copyright 2012 B",
       "Copyright law; Copyright 2012-2026 B", V::kUpdated},
  };
  return cases;
}

TEST(NoticeYears, EachNoticeOfTheTableBecomesWhatItSays) {
  for (const bool keep : {false, true})
    for (const bool every_form : {false, true}) {
      const RewriteMode mode{.every_form = every_form, .keep_line_ends = keep, .years = kYear};
      for (const Case& c : Cases()) {
        const std::string where = c.name + (keep ? ", keeping line ends" : ", CR LF") +
                                  (every_form ? ", every form" : "");
        PassCounts counts;
        // The line ends in CR LF because that is the one line end that comes out the same in both
        // models: one keeps what it reads, the other writes CR LF itself. So a single expected
        // text serves all four modes.
        const std::string once =
            Pass(c.line + "\r\n", "Copyright", mode, EncodingOfLabel("utf-8"), &counts);
        EXPECT_EQ(once, c.expected + "\r\n") << where;
        // The whole array is compared, not just one slot. A row must count once under its own
        // verdict and nowhere else, and a row of kNone must leave every slot at zero, which also
        // catches a notice counted twice.
        std::array<std::uint64_t, kYearsVerdicts> verdicts{};
        if (c.verdict != YearsVerdict::kNone) verdicts[static_cast<std::size_t>(c.verdict)] = 1;
        EXPECT_EQ(counts.by_years, verdicts) << where;
        EXPECT_EQ(counts.changing, c.verdict == YearsVerdict::kUpdated ? 1u : 0u) << where;
        // The pass after finds the notice current: nothing changes.
        PassCounts again;
        EXPECT_EQ(Pass(once, "Copyright", mode, EncodingOfLabel("utf-8"), &again), once) << where;
        EXPECT_EQ(again.changing, 0u) << where;
      }
    }
}

// Here nothing follows the digits to show that the year is complete, so the end of the page has to
// close the list. It must not make a half-written end acceptable either: 2000-20 stays as it is.
TEST(NoticeYears, ANoticeAtThePagesEndWithoutALineEnd) {
  const RewriteMode keep{.keep_line_ends = true, .years = kYear};
  EXPECT_EQ(Pass("x\n<p>Copyright 2011", "Copyright", keep), "x\n<p>Copyright 2011-2026");
  EXPECT_EQ(Pass("Copyright 2000-2022", "Copyright", keep), "Copyright 2000-2026");
  EXPECT_EQ(Pass("Copyright 2000-20", "Copyright", keep), "Copyright 2000-20");
  const RewriteMode crlf{.years = kYear};
  // Without keep_line_ends the last line is given a CR LF even though the page had no line end
  // there.
  EXPECT_EQ(Pass("Copyright 2011", "Copyright", crlf), "Copyright 2011-2026\r\n");
}

TEST(NoticeYears, WindowsBytesAreReadWithoutAKnownEncoding) {
  const RewriteMode plain{.keep_line_ends = true, .years = kYear};
  EXPECT_EQ(Pass("Copyright \xa9 2000\x96" "2022 A", "Copyright", plain),
            "Copyright \xa9 2000\x96" "2026 A");
  // With every form, in the page's encoding.
  const RewriteMode every{.every_form = true, .keep_line_ends = true, .years = kYear};
  EXPECT_EQ(Pass("Copyright \xa9 2000\x96" "2022 A", "Copyright", every,
                 EncodingOfLabel("windows-1252")),
            "Copyright \xa9 2000\x96" "2026 A");
}

// The head is the two UTF-8 bytes of the sign. Without every_form only those bytes match, so the
// line with the named reference keeps its 2011. With it, both spellings are heads and both lines
// change.
TEST(NoticeYears, TheHeadInEveryFormOnlyWithEveryForm) {
  const std::string page = "<p>&copy; 2011 A</p>\n<p>\xc2\xa9 2012 B</p>\n";
  EXPECT_EQ(Pass(page, "\xc2\xa9", {.keep_line_ends = true, .years = kYear}),
            "<p>&copy; 2011 A</p>\n<p>\xc2\xa9 2012-2026 B</p>\n");
  EXPECT_EQ(Pass(page, "\xc2\xa9", {.every_form = true, .keep_line_ends = true, .years = kYear},
                 EncodingOfLabel("utf-8")),
            "<p>&copy; 2011-2026 A</p>\n<p>\xc2\xa9 2012-2026 B</p>\n");
}

TEST(NoticeYears, TheNoticesSeenAreKeptCutAndOnceEach) {
  PassCounts counts;
  const std::string long_name(200, 'x');
  // Only the counts matter here, so the returned text is dropped. Three of the four lines hold the
  // same notice: what is kept ends with the years, so neither the holder "A" nor the 200 letters
  // make a notice of their own.
  Pass("Copyright 2011 A\nCopyright 2011 A\nCopyright 2002-present\nCopyright 2011 " + long_name +
           "\n",
       "Copyright", {.keep_line_ends = true, .years = kYear}, {}, &counts);
  // An ASSERT and not an EXPECT, because the checks after it index the first two entries and would
  // read past the end of a shorter vector.
  ASSERT_EQ(counts.notices.size(), 2u);
  EXPECT_EQ(counts.notices[0],
            (NoticeSeen{YearsVerdict::kUpdated, "Copyright 2011", "Copyright 2011-2026"}));
  EXPECT_EQ(counts.notices[1], (NoticeSeen{YearsVerdict::kNotUnderstood, "Copyright 2002-present",
                                           "Copyright 2002-present"}));
  // The dots count towards the length: 77 letters and three dots make 80 from a text of 100.
  EXPECT_EQ(ShortNotice(std::string(100, 'a')), std::string(77, 'a') + "...");
}

// Every notice of a page of many, whatever block edge it straddles, comes
// out as when the page is read in one block.
TEST(NoticeYears, NoticesAcrossBlockEdges) {
  TempDir dir;
  std::string page;
  const std::vector<std::string> notices = {
      "Copyright &copy; 2000&ndash;2022 A", "Copyright 2004, 2008", "Copyright 2002-present",
      "Copyright (c) 2011",                 "Copyright 2026 x",     "Copyright 2030"};
  // The growing run of blanks, 0 to 36, shifts each notice against the block edges, so that the
  // same text is cut at different places. A line end comes only after every third notice, so most
  // lines hold several, and the rule that the first one decides is tested across edges too.
  for (int i = 0; i < 300; ++i)
    page += std::string(i % 37, ' ') + notices[i % notices.size()] + (i % 3 == 0 ? "\n" : " ; ");
  page += "Copyright 2011";  // the last, without a line end
  WriteFile(dir / "page", page);
  for (const bool every_form : {false, true}) {
    const RewriteMode mode{.every_form = every_form, .keep_line_ends = true, .years = kYear};
    // The reference is what the code itself makes of the page in memory, not a text written by
    // hand. This test shows that block size makes no difference; whether the result is right is
    // left to the table.
    const std::string whole = Pass(page, "Copyright", mode, EncodingOfLabel("utf-8"));
    // Blocks of one byte cut every reference, dash and year at each possible place. The page is
    // over 9,000 bytes long, so even blocks of 4096 leave edges inside it.
    for (const std::size_t block : {1u, 2u, 3u, 7u, 16u, 61u, 256u, 300u, 4096u}) {
      const PageMatcher matcher("Copyright", "", mode, EncodingOfLabel("utf-8"));
      // The file is opened anew for each size, since a reader uses up what it reads.
      // LineEnds::kKeep has to agree with keep_line_ends in the mode above, or the two outputs
      // would differ in their line ends alone.
      LineReader reader(OpenRegularForReading(dir / "page"), block, LineEnds::kKeep);
      std::string out;
      LineWriter writer(out);
      CopyReplacingFirst(reader, writer, matcher.get());
      EXPECT_TRUE(SameBytes(whole, out)) << "block " << block << (every_form ? ", every form" : "");
    }
  }
}

// The same over pages made of the pieces of notices in a random order, as
// a fuzzer would make them (a fixed seed: the same pages every run).
TEST(NoticeYears, RandomPiecesOfNoticesAcrossBlockEdges) {
  const std::vector<std::string> pieces = {
      "Copyright", " ", "  ", "2004", "2026", "2031", "1899", "02", "-", "&ndash;", "&#x2013;",
      "\xe2\x80\x93", ",", ", ", "(c)", "&copy;", "\xc2\xa9", "&nbsp;", "present", "x", "\n", "\r\n",
      "\r", "&", "&nd", "Copy", "&#8211", "&#xa", "&#169"};
  // The standard fixes the sequence of minstd_rand for a given seed, and the plain remainder below
  // keeps it so. A standard distribution may turn the same numbers into different picks from one
  // library to another.
  std::minstd_rand random(20261225);
  TempDir dir;
  for (int page_number = 0; page_number < 20; ++page_number) {
    std::string page;
    for (int i = 0; i < 400; ++i) page += pieces[random() % pieces.size()];
    WriteFile(dir / "page", page);
    for (const bool every_form : {false, true})
      for (const bool keep : {false, true}) {
        const RewriteMode mode{.every_form = every_form, .keep_line_ends = keep, .years = kYear};
        const std::string whole = Pass(page, "Copyright", mode, EncodingOfLabel("utf-8"));
        for (const std::size_t block : {1u, 2u, 5u, 13u, 40u, 97u}) {
          const PageMatcher matcher("Copyright", "", mode, EncodingOfLabel("utf-8"));
          // Both line models matter here because a block can end between the CR and the LF of one
          // line end, as it always does with blocks of one byte. The pair must still count as one
          // end, while a lone CR is a piece of its own.
          LineReader reader(OpenRegularForReading(dir / "page"), block, mode.line_ends());
          std::string out;
          LineWriter writer(out);
          CopyReplacingFirst(reader, writer, matcher.get());
          EXPECT_TRUE(SameBytes(whole, out)) << "page " << page_number << ", block " << block;
        }
      }
  }
}

// A site of mixed notices, run twice with a journal each time: the first
// run brings every first notice of a line up to the year, the preview
// saying the same; the second changes nothing; undo gives every page back.
TEST(NoticeYears, ASiteRunTwiceThenUndone) {
  TempDir dir;
  // The pages end in CR LF, LF, CR and nothing at all, so a run that altered line ends would show.
  // The page at index 4 is the one already current, and the checks below rely on that place: keep
  // it there when adding pages.
  const std::vector<std::pair<std::string, std::string>> pages = {
      {"<p>Copyright 2000-2022 Acme</p>\r\n", "<p>Copyright 2000-2026 Acme</p>\r\n"},
      {"<p>Copyright &copy; 2003&ndash;2019 Acme</p>\n", "<p>Copyright &copy; 2003&ndash;2026 Acme</p>\n"},
      {"<p>Copyright \xc2\xa9 2011 Acme</p>\r", "<p>Copyright \xc2\xa9 2011-2026 Acme</p>\r"},
      {"x\nCopyright 2004, 2008-2021 Acme", "x\nCopyright 2004, 2008-2026 Acme"},
      {"<p>Copyright 2026 Acme</p>\n", "<p>Copyright 2026 Acme</p>\n"},
  };
  std::vector<FileListEntry> list;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    WriteFile(dir / ("p" + std::to_string(i) + ".html"), pages[i].first);
    list.push_back({dir / ("p" + std::to_string(i) + ".html"), true});
  }
  const RewriteMode mode{.every_form = true, .keep_line_ends = true, .years = kYear};
  std::vector<PagePreview> previews;
  // The preview has to come before the first run, since the run rewrites the files it would look
  // at. Its outcomes are kept to be compared page by page with those of the run.
  PreviewBatch(VectorFileList(list), "Copyright", "",
               [&](std::size_t, PagePreview p) {
                 previews.push_back(std::move(p));
                 return true;
               },
               5, false, mode);
  std::vector<PageOutcome> done;
  const auto run = [&](const std::string& journal_folder) {
    // The second run's outcomes must start at index 0 again. Without the clearing, the checks
    // after it would read those of the first run.
    done.clear();
    Journal journal(journal_folder);
    // A page reports through one of two hooks, depending on whether it was rewritten. Both append
    // to the same vector, so entry i belongs to file i of the list; with one hook alone, the
    // current page would be missing and the indexes would shift.
    BatchHooks hooks{.page_rewritten = [&](const PageOutcome& o) { done.push_back(o); },
                     .journal = &journal,
                     .mode = mode,
                     .page_unchanged = [&](const PageOutcome& o) { done.push_back(o); }};
    RunReplaceBatch(VectorFileList(list), "Copyright", "", hooks);
    journal.Close();
  };
  run(dir / "journal1");
  ASSERT_EQ(done.size(), pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    EXPECT_TRUE(SameBytes(pages[i].second, ReadFile(list[i].path))) << i;
    EXPECT_EQ(done[i].changes, i != 4) << i;
    EXPECT_EQ(done[i].notices, previews[i].outcome.notices) << i;
    EXPECT_EQ(done[i].notices_seen, previews[i].outcome.notices_seen) << i;
    EXPECT_EQ(done[i].changes, previews[i].outcome.changes) << i;
    // The verdict's value is the index into the counts. Each page holds one notice, so the slot is
    // exactly 1: current for page 4, updated for the others.
    EXPECT_EQ(done[i].notices[static_cast<std::size_t>(
                  i == 4 ? YearsVerdict::kCurrent : YearsVerdict::kUpdated)],
              1u)
        << i;
  }
  run(dir / "journal2");
  for (std::size_t i = 0; i < pages.size(); ++i) {
    EXPECT_FALSE(done[i].changes) << i;
    EXPECT_TRUE(SameBytes(pages[i].second, ReadFile(list[i].path))) << i;
  }
  // Undoing the first run while a second came after it works out here because the second changed
  // nothing: the files are still as the first journal left them.
  EXPECT_TRUE(UndoRun(dir / "journal1").complete());
  for (std::size_t i = 0; i < pages.size(); ++i)
    EXPECT_TRUE(SameBytes(pages[i].first, ReadFile(list[i].path))) << i;
}

// Real pages with their licences (tests/fixtures/real_docs): every notice
// headed "Copyright" comes up to the year, every other byte as it was.
TEST(NoticeYears, RealPagesComeUpToTheYear) {
  struct RealPage {
    std::string name;
    std::vector<std::pair<std::string, std::string>> changes;
  };
  // Each pair is a piece of the page before and after, long enough to find the notice by. The list
  // 2008-2019, 2021, 2022 ends in a single year, so 2022 becomes 2022-2026 and is not replaced,
  // and the page's other notice gets its new dash as &ndash; like the range before it.
  const std::vector<RealPage> pages = {
      {"libffi-index.html",
       {{"Copyright (C) 2008-2019, 2021, 2022 Anthony", "Copyright (C) 2008-2019, 2021, 2022-2026 Anthony"},
        {"Copyright &copy; 2008&ndash;2019, 2021, 2022 Anthony",
         "Copyright &copy; 2008&ndash;2019, 2021, 2022&ndash;2026 Anthony"}}},
      {"bzip2-manual-start.html",
       {{"Copyright \xc2\xa9 1996-2019 Julian", "Copyright \xc2\xa9 1996-2026 Julian"}}},
  };
  TempDir dir;
  std::vector<FileListEntry> list;
  for (const RealPage& page : pages) {
    // The run rewrites files in place, so it works on copies and the fixtures stay as they are for
    // the comparison below.
    WriteFile(dir / page.name, ReadFile(SOURCE_DIR "/tests/fixtures/real_docs/" + page.name));
    list.push_back({dir / page.name, true});
  }
  RunReplaceBatch(VectorFileList(list), "Copyright", "",
                  {.mode = {.every_form = true, .keep_line_ends = true, .years = kYear}});
  for (const RealPage& page : pages) {
    std::string expected = ReadFile(SOURCE_DIR "/tests/fixtures/real_docs/" + page.name);
    for (const auto& [from, to] : page.changes) {
      const std::size_t at = expected.find(from);
      // This stops the test if a fixture no longer holds the text. Going on would hand npos to
      // replace, which throws and hides which piece was missing.
      ASSERT_NE(at, std::string::npos) << page.name << ": " << from;
      expected.replace(at, from.size(), to);
    }
    EXPECT_TRUE(SameBytes(expected, ReadFile(dir / page.name))) << page.name;
  }
}

}  // namespace
}  // namespace quillane
