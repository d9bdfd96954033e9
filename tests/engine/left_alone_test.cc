// Pages a run leaves alone: a page whose bytes the run would not change
// keeps its inode, bytes and modification time, with nothing beside it and
// nothing in the journal; a UTF-16 or UTF-32 page is refused before
// anything is made. In every mode.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/journal/journal.h"
#include "engine/run/preview.h"
#include "engine/run/replace_batch.h"
#include "engine/sys/io_error.h"
#include "tests/support.h"

namespace quillane {
namespace {

using testing::MakeOld;
using testing::Names;
using testing::Stamp;
using testing::StampOf;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// The four combinations of the two switches; the empty one matches plain bytes and writes each
// line's end as CR LF.
const std::vector<RewriteMode> kModes = {
    {}, {.every_form = true}, {.keep_line_ends = true}, {.every_form = true, .keep_line_ends = true}};

std::string Describe(const RewriteMode& mode) {
  return std::string(mode.every_form ? "every form" : "bytes") +
         (mode.keep_line_ends ? ", line ends kept" : ", CR LF");
}

TEST(LeftAlone, APageTheRunWouldNotChangeKeepsInodeBytesAndTime) {
  struct Case {
    std::string name, page, find, notice;
    bool every_mode;  // unchanged in every mode, or only when line ends are kept
  };
  // Whole lines of 14 bytes are added until the size reaches 300,006, so the page ends in CR LF
  // and no mode has a line end to change.
  std::string large;  // more than a journal entry holds in memory
  while (large.size() < 300'000) large += "<p>plain</p>\r\n";
  // In the last case a LF is an ordinary byte when ends become CR LF, so the page is one line
  // without an end and would gain a CR LF; only the modes that keep ends leave it alone.
  const std::vector<Case> cases = {
      {"no match, CR LF lines", "<p>plain</p>\r\n<p>text</p>\r\n", "(c) 2002", "(c) 2003", true},
      {"no match in a large page", large, "(c) 2002", "(c) 2003", true},
      {"the notice is the find text", "(c) 2002\r\n", "(c) 2002", "(c) 2002", true},
      {"empty find text", "a\r\nb\r\n", "", "x", true},
      {"empty page", "", "X", "Y", true},
      {"LF lines and no match", "<p>plain</p>\n<p>text</p>\n", "(c) 2002", "(c) 2003", false},
  };
  for (const RewriteMode& mode : kModes) {
    for (const Case& c : cases) {
      if (!c.every_mode && !mode.keep_line_ends) continue;
      // The journal gets a directory of its own, so that the listing of the page's directory shows
      // only what the run left beside the page.
      TempDir dir, journals;
      const std::string page = dir / "page.html";
      WriteFile(page, c.page);
      // Times are compared in whole seconds below, so the page's time must lie well in the past
      // for a write during the test to show.
      MakeOld(page);
      const Stamp before = StampOf(page);
      std::vector<std::string> said;
      Journal journal(journals / "run");
      RunReplaceBatch(VectorFileList({{page, true}}), c.find, c.notice,
                      {.page_rewritten = [&](const PageOutcome&) { said.push_back("rewritten"); },
                       .journal = &journal,
                       .mode = mode,
                       .page_unchanged = [&](const PageOutcome&) { said.push_back("unchanged"); }});
      // Closed before its directory is looked at, so that the checks see the journal as a finished
      // run leaves it.
      journal.Close();
      const std::string what = c.name + ", " + Describe(mode);
      const Stamp after = StampOf(page);
      EXPECT_EQ(ReadFile(page), c.page) << what;
      // Equal bytes alone would not prove the page was left alone: a new file with the same
      // contents renamed over it would have another inode.
      EXPECT_EQ(after.inode, before.inode) << what;
      EXPECT_EQ(after.modified.tv_sec, before.modified.tv_sec) << what << ": the page was written";
      EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"page.html"}) << what;
      EXPECT_EQ(said, std::vector<std::string>{"unchanged"}) << what;
      EXPECT_EQ(journal.pages(), 0u) << what;
      // The journal makes both of its files even when no page is entered, so the proof that
      // nothing was kept is that `copies` is empty.
      EXPECT_EQ(Names(journals / "run"), (std::vector<std::string>{"copies", "journal"})) << what;
      EXPECT_EQ(ReadFile(journals / "run/copies"), "") << what << ": the journal kept a copy";
    }
  }
}

TEST(LeftAlone, PagesAroundAnUnchangedOneAreRewrittenInListOrder) {
  TempDir dir;
  WriteFile(dir / "a.html", "X\r\n");
  WriteFile(dir / "b.html", "plain\r\n");
  WriteFile(dir / "c.html", "X\r\n");
  std::vector<std::string> said;
  // The inner lambda outlives this call, so it takes `what` by value; `said` is taken by
  // reference, so both callbacks add to one list and their order can be checked.
  const auto say = [&](const char* what) {
    return [&said, what](const PageOutcome& o) {
      said.push_back(std::filesystem::path(o.path).filename().string() + " " + what);
    };
  };
  // b.html is listed twice and must be reported twice: an unchanged page neither ends the run nor
  // drops out of the list later on.
  RunReplaceBatch(VectorFileList({{dir / "a.html", true}, {dir / "b.html", true},
                                  {dir / "c.html", true}, {dir / "b.html", true}}),
                  "X", "Y", {.page_rewritten = say("rewritten"), .page_unchanged = say("unchanged")});
  EXPECT_EQ(said, (std::vector<std::string>{"a.html rewritten", "b.html unchanged",
                                            "c.html rewritten", "b.html unchanged"}));
  EXPECT_EQ(ReadFile(dir / "a.html"), "Y\r\n");
  EXPECT_EQ(ReadFile(dir / "c.html"), "Y\r\n");
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"a.html", "b.html", "c.html"}));
}

TEST(LeftAlone, UtfSixteenAndThirtyTwoPagesAreRefusedWithNothingMade) {
  struct Case {
    std::string name, page, message;
  };
  // Widens ASCII text by putting zero bytes around each character: with a width of 2, "<" becomes
  // 3C 00, or 00 3C when big-endian.
  const auto wide = [](std::string_view text, int width, bool big_endian) {
    std::string out;
    for (const char c : text) {
      std::string unit(static_cast<std::size_t>(width), '\0');
      unit[big_endian ? width - 1 : 0] = c;
      out += unit;
    }
    return out;
  };
  const std::string text = "<p>(c) 2002</p>\r\n<p>zzz</p>\r\n";
  // The UTF-32 marks hold zero bytes, so they are built with an explicit length; as plain literals
  // they would stop at the first zero. FF FE also begins the UTF-32 LE mark, so those two bytes
  // alone don't settle which message is due.
  const std::vector<Case> cases = {
      {"UTF-16 LE", "\xff\xfe" + wide(text, 2, false), "Not a single-byte text file (UTF-16)"},
      {"UTF-16 BE", "\xfe\xff" + wide(text, 2, true), "Not a single-byte text file (UTF-16)"},
      {"UTF-16 LE without a mark", wide(text, 2, false), "Not a single-byte text file (UTF-16)"},
      {"UTF-32 LE", std::string("\xff\xfe\0\0", 4) + wide(text, 4, false),
       "Not a single-byte text file (UTF-32)"},
      {"UTF-32 BE", std::string("\0\0\xfe\xff", 4) + wide(text, 4, true),
       "Not a single-byte text file (UTF-32)"},
  };
  for (const RewriteMode& mode : kModes) {
    for (const Case& c : cases) {
      TempDir dir, journals;
      const std::string page = dir / "page.html", after = dir / "after.html";
      WriteFile(page, c.page);
      WriteFile(after, "(c) 2002\r\n");
      const std::string what = c.name + ", " + Describe(mode);
      Journal journal(journals / "run");
      // Stays as it is when nothing is thrown, so a run that accepts the page fails the comparison
      // with the message below.
      std::string failure = "no failure";
      try {
        // The refused page comes first and the second holds the find text, so a run that went on
        // after the refusal would show in after.html.
        RunReplaceBatch(VectorFileList({{page, true}, {after, true}}), "(c) 2002", "(c) 2003",
                        {.journal = &journal, .mode = mode});
      } catch (const EInOutError& e) {
        failure = e.what();
        EXPECT_EQ(e.path(), page) << what;
      }
      journal.Close();
      EXPECT_EQ(failure, c.message) << what;
      EXPECT_EQ(ReadFile(page), c.page) << what;
      EXPECT_EQ(ReadFile(after), "(c) 2002\r\n") << what << ": a page after the failure changed";
      EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"after.html", "page.html"})) << what;
      EXPECT_EQ(Names(journals / "run"), (std::vector<std::string>{"copies", "journal"})) << what;
      EXPECT_EQ(ReadFile(journals / "run/copies"), "") << what << ": the journal kept a copy";
      // The preview hands back the same message in `error` instead of throwing; an exception here
      // would fail the test, as no handler surrounds the call.
      EXPECT_EQ(PreviewPage(page, "(c) 2002", "(c) 2003", 5, false, mode).error, c.message) << what;
    }
  }
}

}  // namespace
}  // namespace quillane
