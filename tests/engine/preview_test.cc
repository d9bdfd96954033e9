// The preview against the batch itself: for every page and texts of a table,
// what the preview says must be what really running the batch on a copy
// does, and the preview must leave everything as it was.

#include "engine/run/preview.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/forms/every_form.h"
#include "engine/sys/io_buffer.h"
#include "engine/sys/posix_file.h"
#include "tests/engine/batch_runs.h"
#include "tests/support.h"

namespace quillane {
namespace {

using testing::ReadFile;
using testing::RunUnprivileged;
using testing::TempDir;
using testing::WriteFile;

// The changed lines shown come from the page's first 4 MiB.
constexpr std::size_t kSampledBytes = 4 << 20;

std::size_t Entries(const std::string& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

// The process's address space now, in bytes.
std::uint64_t AddressSpace() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmSize:")) return std::stoull(line.substr(7)) << 10;
  return 0;
}

// The matches of `find` in `text`, one after the other, as the mode matches
// it in a page of `encoding`.
std::uint64_t Occurrences(const std::string& text, const std::string& find, const RewriteMode& mode,
                          const std::string& encoding) {
  const PageMatcher matcher(find, "", mode, EncodingOfLabel(encoding));
  if (!matcher.get().active()) return 0;
  std::uint64_t n = 0;
  std::string_view rest = text;
  for (Match m; (m = matcher.get().Find(rest)).found(); rest.remove_prefix(m.at + m.length)) ++n;
  return n;
}

TEST(Preview, SaysWhatTheBatchDoes) {
  struct Case {
    std::string name, page, find, notice;
  };
  std::string big;
  while (big.size() < 2 * kIoBufferSize) big += "<li>(c) 2002 Acme</li>\r\n<li>plain</li>\r\n";
  const std::string edge = std::string(kIoBufferSize - 3, 'x') + "(c) 2002\r\n";
  std::string dense;  // one line of 3 MiB, an occurrence across every MiB
  while (dense.size() < (3 << 20)) dense += "ab2002";
  // Past the beginning that the samples come from, the new text is compared
  // with the page as it goes by: unchanged, or changed only at its end, with
  // the same size.
  std::string large;
  while (large.size() < kSampledBytes + 3 * kIoBufferSize) large += "<p>plain text</p>\r\n";
  const std::string late = large + "<p>X</p>\r\n";
  const std::vector<Case> cases = {
      {"one match", "<p>(c) 2002 Acme</p>\r\n", "(c) 2002", "(c) 2003"},
      {"three in a line", "X X X\r\nX\r\n", "X", "Y"},
      {"LF only: one line", "a (c) 2002\nb (c) 2002\nc (c) 2002\n", "(c) 2002", "(c) 2003"},
      {"lone CR and no last line end", "a X\rb X\r\nc X", "X", "Y"},
      {"empty page", "", "X", "Y"},
      {"empty find text", "a\rb\r\n", "", "Y"},
      {"empty notice", "a-X-X\r\n", "X", ""},
      {"notice holds the find text", "X\r\n", "X", "aXb"},
      {"the same text", "X\r\nX\r\n", "X", "X"},
      {"no match, nothing to change", "plain\r\n", "X", "Y"},
      {"a CR in the notice", "X\r\n", "X", "1\r2"},
      {"many blocks", big, "(c) 2002", "(c) 2003"},
      {"across a block edge", edge, "(c) 2002", "(c) 2003"},
      {"occurrences that stay, all through a long line", dense, "2002", "x"},
      {"large and unchanged", large + "<p>X</p>\r\n", "X", "X"},
      {"large, changed only at its end", late, "X", "Y"},
      {"large, a lone CR at its end", large + "X\r", "X", "X"},
      {"each kind of line end", "X\nX X\r\nX\rX", "X", "Y"},
      {"references", "&copy; 2002 &#169; 2002\n&#xA9; 2002\r\n", "\xc2\xa9 2002", "\xc2\xa9 2003"},
      {"a declared Latin-1 page", "<meta charset=latin1>\n\xa9 2002\n", "\xc2\xa9 2002",
       "\xc2\xa9 2003 \xe2\x86\x92"},
      {"a LF in the find text", "a\nb\r\n", "a\nb", "c"},
  };
  const std::vector<RewriteMode> modes = {
      {}, {.every_form = true}, {.keep_line_ends = true}, {.every_form = true, .keep_line_ends = true}};
  for (const RewriteMode& mode : modes)
  for (Case c : cases) {
    c.name += std::string(mode.every_form ? ", every form" : "") +
              (mode.keep_line_ends ? ", line ends kept" : "");
    TempDir dir;
    const std::string page = dir / "page.html", copy = dir / "copy.html";
    WriteFile(page, c.page);
    const PagePreview p = PreviewPage(page, c.find, c.notice, 5, false, mode);
    EXPECT_EQ(p.error, "") << c.name;
    EXPECT_EQ(ReadFile(page), c.page) << c.name << ": the preview wrote to the page";
    EXPECT_EQ(Entries(dir.path()), 1u) << c.name << ": the preview made a file";

    WriteFile(copy, c.page);
    PageOutcome done;
    bool left_alone = false;
    RunReplaceBatch(VectorFileList({{copy, true}}), c.find, c.notice,
                    {.page_rewritten = [&](const PageOutcome& o) { done = o; },
                     .mode = mode,
                     .page_unchanged = [&](const PageOutcome& o) {
                       done = o;
                       left_alone = true;
                     }});
    const std::string result = ReadFile(copy);
    EXPECT_EQ(p.outcome.pass_one, done.pass_one) << c.name;
    EXPECT_EQ(p.outcome.pass_two, done.pass_two) << c.name;
    EXPECT_EQ(p.outcome.line_ends_changed, done.line_ends_changed) << c.name;
    EXPECT_EQ(p.outcome.bytes_before, c.page.size()) << c.name;
    EXPECT_EQ(p.outcome.bytes_after, result.size()) << c.name;
    EXPECT_EQ(done.bytes_after, result.size()) << c.name;
    // The run's own figures are the preview's.
    EXPECT_EQ(done.changes, p.outcome.changes) << c.name;
    EXPECT_EQ(done.remaining, p.outcome.remaining) << c.name;
    EXPECT_EQ(done.lf_only, p.outcome.lf_only) << c.name;
    EXPECT_EQ(done.other_form, p.outcome.other_form) << c.name;
    EXPECT_EQ(p.outcome.changes, result != c.page) << c.name;
    EXPECT_EQ(left_alone, !p.outcome.changes) << c.name << ": an unchanged page is left alone";
    EXPECT_EQ(p.outcome.remaining, Occurrences(result, c.find, mode, done.encoding)) << c.name;
    EXPECT_EQ(p.outcome.encoding, done.encoding) << c.name;
    EXPECT_EQ(p.outcome.by_form, done.by_form) << c.name;
    if (c.page.size() <= kSampledBytes) {
      EXPECT_EQ(p.samples.empty(), !p.outcome.changes) << c.name;
    }
  }
}

// With each line keeping its end, a changed line shows with its own end,
// numbered as LF, CR LF and CR split the page.
TEST(Preview, ShowsChangedLinesWithTheirOwnEnds) {
  TempDir dir;
  const std::string page = dir / "page.html";
  WriteFile(page, "keep\na X\nb\r\nc\rd X");
  const PagePreview p = PreviewPage(page, "X", "Y", 5, false, {.keep_line_ends = true});
  EXPECT_EQ(p.outcome.line_ends_changed, 0u);
  ASSERT_EQ(p.samples.size(), 2u);
  EXPECT_EQ(p.samples[0].line_number, 2u);
  EXPECT_EQ(p.samples[0].before, "a X\n");
  EXPECT_EQ(p.samples[0].after, "a Y\n");
  EXPECT_EQ(p.samples[1].line_number, 5u);
  EXPECT_EQ(p.samples[1].before, "d X");
  EXPECT_EQ(p.samples[1].after, "d Y");
}

TEST(Preview, CountsLineEndsAndShowsChangedLines) {
  TempDir dir;
  const std::string page = dir / "page.html";
  WriteFile(page, "keep\r\na X\rb\r\nc X");
  const PagePreview p = PreviewPage(page, "X", "Y");
  EXPECT_EQ(p.outcome.line_ends_changed, 2u);
  ASSERT_EQ(p.samples.size(), 2u);
  EXPECT_EQ(p.samples[0].line_number, 2u);
  EXPECT_EQ(p.samples[0].before, "a X\r");
  EXPECT_EQ(p.samples[0].after, "a Y\r\n");
  EXPECT_EQ(p.samples[1].before, "c X");
  EXPECT_EQ(p.samples[1].after, "c Y\r\n");

  // A whole LF-only page is one long line: only the bytes around the change.
  std::string lf_page;
  for (int i = 0; i < 100; ++i) lf_page += i == 50 ? "<p>(c) 2002</p>\n" : "<p>text</p>\n";
  WriteFile(page, lf_page);
  const PagePreview lf = PreviewPage(page, "(c) 2002", "(c) 2003");
  EXPECT_TRUE(lf.outcome.lf_only);
  ASSERT_EQ(lf.samples.size(), 1u);
  EXPECT_LT(lf.samples[0].before.size(), 200u);
  EXPECT_NE(lf.samples[0].before.find("(c) 2002"), std::string::npos);
  EXPECT_NE(lf.samples[0].after.find("(c) 2003"), std::string::npos);
  EXPECT_TRUE(lf.samples[0].after.ends_with("\r\n"));
}

TEST(Preview, WarnsForTheWholeRun) {
  struct Case {
    std::string find, notice;
    RunWarnings expected;
  };
  const std::vector<Case> cases = {
      {"", "Y", {true, false, false}},
      {"X", "", {false, true, false}},
      {"(c) 2002", "(c) 2002-2003", {false, false, true}},
      {"X", "Y", {false, false, false}},
  };
  for (const Case& c : cases) {
    const RunWarnings w = WarningsFor(c.find, c.notice);
    EXPECT_EQ(w.empty_find, c.expected.empty_find) << c.find << "/" << c.notice;
    EXPECT_EQ(w.empty_notice, c.expected.empty_notice) << c.find << "/" << c.notice;
    EXPECT_EQ(w.notice_holds_find, c.expected.notice_holds_find) << c.find << "/" << c.notice;
  }
}

TEST(Preview, HintsAtTheFindTextInAnotherForm) {
  struct Case {
    std::string page, find;
    bool other_form;
  };
  const std::vector<Case> cases = {
      {"\xa9 2002 Acme\r\n", "\xc2\xa9 2002", true},      // Latin-1 page, UTF-8 text
      {"caf\xc3\xa9\r\n", "caf\xe9", true},                // the reverse
      {"&copy; 2002 Acme\r\n", "\xc2\xa9 2002", true},    // entity
      {"&#169; 2002 Acme\r\n", "\xc2\xa9 2002", true},
      {"&#xA9; 2002 Acme\r\n", "&copy; 2002", true},
      {"\xc2\xa9 2002 Acme\r\n", "&copy; 2002", true},
      {"caf\xe9\r\n", "caf\xc3\xa9", true},
      {"(c) 2001 Acme\r\n", "\xc2\xa9 2002", false},
      {"\xc2\xa9 2002\r\n", "\xc2\xa9 2002", false},     // it matches: no hint
  };
  TempDir dir;
  const std::string page = dir / "page.html";
  for (const Case& c : cases) {
    WriteFile(page, c.page);
    EXPECT_EQ(PreviewPage(page, c.find, "new").outcome.other_form, c.other_form) << c.page;
  }
}

// A form that begins in one block of the page and ends in the next.
TEST(Preview, HintsAtAFormAcrossABlockEdge) {
  TempDir dir;
  const std::string page = dir / "page.html";
  WriteFile(page, std::string(kIoBufferSize - 3, 'x') + "&copy; 2002\r\n");
  EXPECT_TRUE(PreviewPage(page, "\xc2\xa9 2002", "new").outcome.other_form);
}

// A page is never held whole: previewing a line of 200 MiB takes no more
// than 64 MiB beyond what the process had already.
TEST(Preview, KeepsALongLineOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer reserves address space";
#endif
  TempDir dir;
  const std::string page = dir / "long.html";
  constexpr std::uint64_t kSize = 200ull << 20;
  {
    // One line without a CR, the notice near its end: text first (a page
    // that starts with NULs would be taken for UTF-16 or UTF-32), then NUL
    // bytes, which cost the disk nothing.
    WriteFile(page, std::string(8192, 'a'));
    ASSERT_EQ(::truncate(page.c_str(), kSize - 100), 0);
    std::ofstream(page, std::ios::app | std::ios::binary) << std::string(92, 'x') << "(c) 2002";
  }
  const std::string result = testing::RunInChildProcess([&] {
    const std::uint64_t limit = AddressSpace() + (64ull << 20);
    const rlimit bound{limit, limit};
    if (::setrlimit(RLIMIT_AS, &bound) != 0) return std::string("setrlimit failed");
    const PagePreview p = PreviewPage(page, "(c) 2002", "(c) 2003");
    return p.error + " " + std::to_string(p.outcome.pass_one) + " " +
           std::to_string(p.outcome.bytes_after - p.outcome.bytes_before) + " " +
           std::to_string(p.outcome.changes);
  });
  EXPECT_EQ(result, " 1 2 1");
}

// The preview and the batch agree on a page named twice (also as the same
// file through a link): its second visit starts from what the first wrote.
TEST(Preview, APageNamedTwiceIsPreviewedAsTheBatchRewritesIt) {
  TempDir dir;
  const std::string page = dir / "page.html", link = dir / "link.html";
  WriteFile(page, "X plain\r\nX\r\n");
  ASSERT_EQ(::link(page.c_str(), link.c_str()), 0);
  const VectorFileList list({{page, true}, {dir / "other.html", true}, {link, true}, {page, true}});
  WriteFile(dir / "other.html", "X\r\n");
  std::vector<PagePreview> previews;
  PreviewBatch(list, "X", "XX", [&](std::size_t, PagePreview p) {
    previews.push_back(std::move(p));
    return true;
  });
  EXPECT_EQ(ReadFile(page), "X plain\r\nX\r\n") << "nothing written";
  std::vector<PageOutcome> done;
  RunReplaceBatch(list, "X", "XX", {.page_rewritten = [&](const PageOutcome& o) { done.push_back(o); }});
  ASSERT_EQ(previews.size(), done.size());
  for (std::size_t i = 0; i < done.size(); ++i) {
    EXPECT_EQ(previews[i].error, "") << i;
    EXPECT_EQ(previews[i].outcome.pass_one, done[i].pass_one) << "visit " << i;
    EXPECT_EQ(previews[i].outcome.pass_two, done[i].pass_two) << "visit " << i;
    EXPECT_EQ(previews[i].outcome.bytes_before, done[i].bytes_before) << "visit " << i;
    EXPECT_EQ(previews[i].outcome.bytes_after, done[i].bytes_after) << "visit " << i;
  }
  EXPECT_EQ(previews[3].outcome.bytes_after, ReadFile(page).size());
}

// A page the user may not write, or in a folder the user may not write, is
// one the batch refuses: the preview says so, with the batch's message.
TEST(Preview, APageTheBatchWouldRefuseIsSaidSo) {
  TempDir dir;
  WriteFile(dir / "read-only.html", "X\r\n");
  ::chmod((dir / "read-only.html").c_str(), 0444);
  ::mkdir((dir / "closed").c_str(), 0755);
  WriteFile(dir / "closed/page.html", "X\r\n");
  ::chmod((dir / "closed/page.html").c_str(), 0666);
  ::chmod((dir / "closed").c_str(), 0555);
  const std::string seen = RunUnprivileged([&] {
    std::string said;
    for (const std::string name : {"read-only.html", "closed/page.html"}) {
      const PagePreview p = PreviewPage(dir / name, "X", "Y");
      said += name + ": " + p.error + "; ";
      said += testing::RunFailing({{dir / name, true}}, "X", "Y") + "\n";
    }
    return said;
  });
  EXPECT_EQ(seen,
            "read-only.html: File access denied; File access denied\n"
            "closed/page.html: File access denied; File access denied\n");
  ::chmod((dir / "closed").c_str(), 0755);
}

// Pages are read side by side but handed on in the list's order, each as
// it is alone: many small pages with a few large ones among them, a page
// that cannot be read and one the batch refuses in the middle, entries
// left unchecked, and pages named again (by name and through a link),
// which are previewed as the visit before leaves them.
TEST(Preview, PagesReadSideBySideComeInTheListsOrder) {
  TempDir dir;
  std::vector<FileListEntry> list;
  for (std::size_t i = 0; i < 400; ++i) {
    list.push_back({dir / (std::to_string(i) + ".html"), i % 13 != 5});
    std::string text;
    for (std::size_t line = 0; line < i % 7; ++line) text += "A line " + std::to_string(i) + "\r\n";
    if (i % 50 == 1) text += std::string(3 << 20, 'z') + "\rA\r";
    WriteFile(list.back().path, text);
  }
  ::unlink(list[202].path.c_str());
  WriteFile(list[203].path, std::string("\xff\xfe" "A\0\r\0\n\0", 8));
  ASSERT_EQ(::link(list[3].path.c_str(), (dir / "link.html").c_str()), 0);
  list.insert(list.begin() + 300, {{dir / "link.html", true}, {list[4].path, true}, {list[4].path, true}});
  std::vector<std::pair<std::size_t, PagePreview>> seen;
  PreviewBatch(VectorFileList(list), "A", "B", [&](std::size_t index, PagePreview p) {
    seen.emplace_back(index, std::move(p));
    return true;
  });
  std::size_t at = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!list[i].checked) continue;
    ASSERT_LT(at, seen.size());
    const auto& [index, p] = seen[at++];
    ASSERT_EQ(index, i);
    EXPECT_EQ(p.outcome.path, list[i].path);
    if (i >= 300 && i < 303) {
      EXPECT_EQ(p.met_before, i == 302 ? 2u : 1u) << i;
      EXPECT_EQ(p.outcome.pass_one, 0u) << i << ": the visit before replaced them";
      continue;
    }
    const PagePreview alone = PreviewPage(list[i].path, "A", "B");
    EXPECT_EQ(p.error, alone.error) << i;
    EXPECT_EQ(p.met_before, 0u) << i;
    EXPECT_EQ(p.outcome.pass_one, alone.outcome.pass_one) << i;
    EXPECT_EQ(p.outcome.bytes_after, alone.outcome.bytes_after) << i;
    ASSERT_EQ(p.samples.size(), alone.samples.size()) << i;
    for (std::size_t s = 0; s < p.samples.size(); ++s) EXPECT_EQ(p.samples[s].after, alone.samples[s].after);
  }
  EXPECT_EQ(at, seen.size());
  const auto error_of = [&](std::size_t index) {
    for (const auto& [i, p] : seen)
      if (i == index) return p.error;
    return std::string("not seen");
  };
  EXPECT_EQ(error_of(202), "File not found");
  EXPECT_EQ(error_of(203), "Not a single-byte text file (UTF-16)");

  // Stopped at a page, it hands on no other.
  std::size_t handed = 0;
  PreviewBatch(VectorFileList(list), "A", "B", [&](std::size_t, PagePreview) { return ++handed < 50; });
  EXPECT_EQ(handed, 50u);
}

TEST(Preview, GoesOnPastAPageThatCannotBeRead) {
  TempDir dir;
  WriteFile(dir / "a.html", "X\r\n");
  WriteFile(dir / "c.html", "X\r\n");
  std::vector<PagePreview> seen;
  PreviewBatch(VectorFileList({{dir / "a.html", true}, {dir / "b.html", true},
                               {dir / "skip.html", false}, {dir / "c.html", true}}),
               "X", "Y", [&](std::size_t, PagePreview p) {
                 seen.push_back(std::move(p));
                 return true;
               });
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].outcome.pass_one, 1u);
  EXPECT_EQ(seen[1].error, "File not found");
  EXPECT_EQ(seen[2].outcome.path, dir / "c.html");
  EXPECT_EQ(seen[2].outcome.pass_one, 1u);
}

}  // namespace
}  // namespace quillane
