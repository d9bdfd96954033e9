// The command-line front end, run as a process.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/forms/notice_years.h"
#include "engine/sys/scan_dir.h"

#include "tests/support.h"

namespace quillane {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

using Outcome = testing::ProcessResult;

// The scan test hands this mask to ScanDir and gives the program no --mask, so the two lists agree
// only while the program's own default takes the same names.
constexpr char kDefaultMask[] = "*.html;*.htm;*.asp;*.css;*.jsp";

// Puts the program before the arguments and runs it. The vector is taken by value, so a caller can
// go on using its own, as the year test does when it runs the same report twice. The settings in
// `env` have the form NAME=value, such as LC_ALL=C.
Outcome RunBatch(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
  args.insert(args.begin(), QUILLANE_BATCH);
  return testing::RunProcess(args, env);
}

TEST(QuillaneBatch, RewritesEveryFileGivenAndPrintsNothing) {
  TempDir dir;
  WriteFile(dir / "a.html", "(c) 2002\r\n");
  WriteFile(dir / "-b.css", "(c) 2002\n");
  // The -- ends the options, so -b.css is taken as a file name and the failure is about a file,
  // not about an unknown option. The two texts are given once with '=' and once as the next
  // argument, so both spellings are tried in one command.
  const Outcome o = RunBatch({"--find=(c) 2002", "--replace", "(c) 2003", "--", dir / "a.html",
                              "-b.css", dir / "a.html"});
  // "-b.css" is relative and does not exist here: the batch stops there.
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.err, "quillane-batch: -b.css: File not found\n");
  // The page named before the failure keeps its new text: stopping does not take back what is
  // done.
  EXPECT_EQ(ReadFile(dir / "a.html"), "(c) 2003\r\n");

  // Here the path begins with the folder, not with a dash, so no -- is needed. The empty text
  // after --replace= counts as given, and a real run deletes the occurrences without a warning;
  // the dry run does warn, see DryRunDiffAndJsonWriteNothing.
  const Outcome ok = RunBatch({"--find", "2002", "--replace=", dir / "-b.css"});
  EXPECT_EQ(ok.exit_code, 0);
  EXPECT_EQ(ok.out + ok.err, "");
  // The lone LF is text in the line, not its end, so the line is given the CR LF it lacks: "(c)
  // 2002", LF becomes "(c) ", LF, CR, LF.
  EXPECT_EQ(ReadFile(dir / "-b.css"), "(c) \n\r\n");
}

TEST(QuillaneBatch, AFailureIsOneLineOfPrintableText) {
  TempDir dir;
  const std::string odd = dir / "caf\xc3\xa9\n\xfe\\.html";
  struct Case {
    std::string locale, path, line;
  };
  // In the UTF-8 locale the two bytes c3 a9 are one printable character and stay; in the C locale
  // each is written in octal, \303 and \251. The byte fe is part of no character in either and
  // gives \376, as 3*64 + 7*8 + 6 = 254. The 300-letter name is longer than the 255 bytes Linux
  // file systems commonly allow, which gives error 36 instead of a missing file.
  const std::vector<Case> cases = {
      {"C.UTF-8", odd, dir / "caf\xc3\xa9\\n\\376\\\\.html: File not found"},
      {"C", odd, dir / "caf\\303\\251\\n\\376\\\\.html: File not found"},
      {"C", dir / std::string(300, 'a'),
       dir / std::string(300, 'a') + ": I/O error 36 (File name too long)"},
  };
  for (const Case& c : cases) {
    const Outcome o = RunBatch({"--find", "x", "--replace", "y", c.path}, {"LC_ALL=" + c.locale});
    EXPECT_EQ(o.exit_code, 1);
    // The whole of standard error is compared, so a newline in the name that got through as it is,
    // or a second line of any kind, fails the test.
    EXPECT_EQ(o.err, "quillane-batch: " + c.line + "\n") << c.locale;
  }
}

// Names with a newline, a Latin-1 byte and a blank, from `find -print0`
// through standard input, and from a list file one a line.
TEST(QuillaneBatch, PagesFromAList) {
  TempDir dir;
  const std::vector<std::string> names = {"a\nb.html", "caf\xe9.html", "with blank.html"};
  for (const std::string& name : names) WriteFile(dir / name, "X\r\n");
  WriteFile(dir / "other.txt", "X\r\n");
  // The folder and the program reach the script as $1 and $2, after the "sh" that fills $0, so no
  // path has to be quoted inside the script text. The -0 splits the list at NUL bytes, which is
  // what lets the name with a newline through in one piece.
  const auto o = testing::RunProcess(
      {"/bin/sh", "-c",
       "find \"$1\" -name '*.html' -print0 | \"$2\" -0 --files-from - --find X --replace Y",
       "sh", dir.path(), QUILLANE_BATCH});
  // A pipeline's exit status is that of its last command, here the batch and not find.
  EXPECT_EQ(o.exit_code, 0) << o.err;
  for (const std::string& name : names) EXPECT_EQ(ReadFile(dir / name), "Y\r\n") << name;
  EXPECT_EQ(ReadFile(dir / "other.txt"), "X\r\n");

  // The blank line in the middle must be passed over: taken as an empty path it would fail the
  // run. The name with a newline is left out, since a list read by lines would cut it in two.
  WriteFile(dir / "list", dir / "caf\xe9.html" + "\n\n" + dir / "with blank.html" + "\n");
  const Outcome lines = RunBatch({"--files-from", dir / "list", "--find", "Y", "--replace", "Z"});
  EXPECT_EQ(lines.exit_code, 0) << lines.err;
  EXPECT_EQ(ReadFile(dir / "caf\xe9.html"), "Z\r\n");
  EXPECT_EQ(ReadFile(dir / "with blank.html"), "Z\r\n");
  // The page the second list does not name still holds what the first run wrote.
  EXPECT_EQ(ReadFile(dir / "a\nb.html"), "Y\r\n");

  // A list that is not there is reported like a page that is not there, under the list's own path.
  const Outcome missing = RunBatch({"--files-from", dir / "nowhere", "--find", "Y", "--replace", "Z"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err, "quillane-batch: " + dir / "nowhere" + ": File not found\n");
  const Outcome empty = RunBatch({"--files-from", "/dev/null", "--find", "Y", "--replace", "Z"});
  EXPECT_EQ(empty.exit_code, 0) << "an empty list is nothing to do";
}

// --scan lists what the window's scan lists: each matching page once, no
// symbolic link followed (a page rewritten twice would hold XXXXX).
TEST(QuillaneBatch, ScanTakesThePagesTheWindowsScanFinds) {
  TempDir dir;
  for (const char* folder : {"sub", "sub/deep"}) ::mkdir((dir / folder).c_str(), 0755);
  // Five of these match the default mask: B.HTM shows that case does not count, .hidden.asp that a
  // leading dot does not hide a page, and sub/e.html.txt that the mask is held against the end of
  // the name, not against any part of it.
  for (const char* file : {"a.html", "B.HTM", ".hidden.asp", "sub/c.css", "sub/deep/d.jsp",
                           "notes.txt", "sub/e.html.txt"})
    WriteFile(dir / file, "X\r\n");
  ::symlink("a.html", (dir / "link.html").c_str());
  ::symlink(dir.path().c_str(), (dir / "sub/loop").c_str());
  std::vector<std::string> listed;
  // Listed before the run, with the scan called directly, so the loop below has a list to compare
  // with that does not come from the program under test. The count makes sure that an empty list
  // cannot pass for agreement.
  ScanDir(dir.path(), kDefaultMask, {}, {.found = [&](const std::string& path) { listed.push_back(path); }});
  ASSERT_EQ(listed.size(), 5u);

  const Outcome o = RunBatch({"--scan", dir.path(), "--find", "X", "--replace", "XX"});
  EXPECT_EQ(o.exit_code, 0) << o.err;
  // This iterator does not go into linked folders unless told to, so sub/loop does not lead it
  // round in circles. For link.html, is_regular_file looks at the page the link points to and says
  // yes, which is why links are also asked for by name.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    if (!entry.is_regular_file() || entry.is_symlink()) continue;
    const bool in_scan =
        std::find(listed.begin(), listed.end(), entry.path().string()) != listed.end();
    // Each replacement adds one X, so XXX means two of them: the new text holds the old one, and
    // the run's second pass finds an X again. One more run over the same page would add two more.
    EXPECT_EQ(ReadFile(entry.path()), in_scan ? "XXX\r\n" : "X\r\n") << entry.path();
  }
  // A mask that is given takes the place of the default one. The scan begins in sub, so notes.txt
  // in the folder above is not reached although it matches.
  const Outcome masked = RunBatch({"--scan", dir / "sub", "--mask", "*.txt", "--find", "X",
                                   "--replace", "Y"});
  EXPECT_EQ(masked.exit_code, 0) << masked.err;
  EXPECT_EQ(ReadFile(dir / "sub/e.html.txt"), "Y\r\n");
  EXPECT_EQ(ReadFile(dir / "notes.txt"), "X\r\n");
}

// The scan leaves out version control's and packages' folders, and what
// --exclude names; each entry left out is counted, not a failure.
TEST(QuillaneBatch, ScanLeavesOutWhatIsExcluded) {
  TempDir dir;
  for (const char* folder : {".git", ".hg", "node_modules", "drafts", "old", "old/drafts"})
    ::mkdir((dir / folder).c_str(), 0755);
  // Every folder holds a page with the same name, so only the folder decides which are left out,
  // and the page at the top can be told from the others by its path alone.
  const std::vector<std::string> pages = {".git/a.html", ".hg/a.html", "node_modules/a.html", "drafts/a.html",
                                          "old/drafts/a.html", "old/a.html", "a.html"};
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> rewritten;
    std::string excluded;
  };
  const std::vector<Case> cases = {
      {{}, {"drafts/a.html", "old/drafts/a.html", "old/a.html", "a.html"}, "3"},
      {{"--no-default-excludes"}, pages, "0"},
      {{"--exclude", "drafts"}, {"old/a.html", "a.html"}, "5"},
      {{"--exclude", "old/drafts", "--exclude=/A.HTML"}, {"drafts/a.html", "old/a.html"}, "5"},
      {{"--exclude", "old/*", "--no-default-excludes"},
       {".git/a.html", ".hg/a.html", "node_modules/a.html", "drafts/a.html", "a.html"}, "2"},
  };
  for (const Case& c : cases) {
    // Written anew for each case, as the case before has turned some of them into Y, where a
    // search for X would find nothing.
    for (const std::string& page : pages) WriteFile(dir / page, "X\r\n");
    std::vector<std::string> args = {"--json", "--scan", dir.path(), "--find", "X", "--replace", "Y"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Outcome o = RunBatch(args);
    const std::string said = ::testing::PrintToString(c.options);
    EXPECT_EQ(o.exit_code, 0) << said << o.err;
    EXPECT_EQ(o.err, "") << said;
    // Checks both sides: the pages listed are rewritten, and each of the others still holds its X.
    for (const std::string& page : pages) {
      const bool rewritten = std::find(c.rewritten.begin(), c.rewritten.end(), page) != c.rewritten.end();
      EXPECT_EQ(ReadFile(dir / page), rewritten ? "Y\r\n" : "X\r\n") << said << " " << page;
    }
    // The comma after the number is part of the text looked for, so a 3 cannot be found in a
    // longer number. Nothing excluded may show up as failed or passed over.
    EXPECT_NE(o.out.find("\"failed\":0,\"excluded\":" + c.excluded + ",\"passed_over\":0,"), std::string::npos)
        << said << o.out;
  }
  // The pattern holds no slash, so it matches a folder by its name below the scanned folder, and
  // the record gives the path with the scanned folder in front.
  const Outcome listed = RunBatch({"--json", "--scan", dir / "old", "--exclude", "drafts", "--find", "Y",
                                   "--replace", "Z"});
  EXPECT_NE(listed.out.find("{\"type\":\"excluded\",\"path\":\"" + dir / "old/drafts" + "\","),
            std::string::npos)
      << listed.out;
  // The last case left Y in drafts/a.html and a.html and X in the two pages below old, which gives
  // 2 replacements here. The defaults are in force again, which gives the 3 entries.
  const Outcome report = RunBatch({"--report", "--scan", dir.path(), "--find", "Y", "--replace", "Z"});
  EXPECT_NE(report.out.find(" unchanged, 2 replacements, 3 entries excluded\n"), std::string::npos) << report.out;
  // An exclude that leaves nothing out is said, with what a path means:
  // the pages it was to spare are in the run.
  const Outcome unused = RunBatch({"--dry-run", "--scan", dir.path(), "--exclude", dir / "old", "--exclude",
                                   "drafts", "--exclude", "*.htm", "--find", "Z", "--replace", "Y"});
  EXPECT_EQ(unused.exit_code, 0) << unused.err;
  EXPECT_EQ(unused.err, "quillane-batch: warning: --exclude " + dir / "old" +
                            " left nothing out (a path is taken below each scanned folder: ./old for "
                            "FOLDER/old)\n"
                            "quillane-batch: warning: --exclude *.htm left nothing out\n");
}

// A list or a folder that cannot be read stops the run before any page,
// and the JSON still ends with its summary.
TEST(QuillaneBatch, AListOrFolderThatCannotBeReadEndsTheJsonWithItsSummary) {
  TempDir dir;
  WriteFile(dir / "a.html", "X\r\n");
  // A list that is not there, a folder that is not there, and a page given as a folder. The last
  // is a path that exists, so it fails for what it is.
  for (const std::vector<std::string>& source :
       {std::vector<std::string>{"--files-from", dir / "nowhere"}, {"--scan", dir / "gone"},
        {"--scan", dir / "a.html"}}) {
    // A good page is named before the bad source, so the test would notice a run that starts on
    // the pages it has before all its sources are read.
    std::vector<std::string> args = {"--json", "--find", "X", "--replace", "Y", dir / "a.html"};
    args.insert(args.end(), source.begin(), source.end());
    const Outcome o = RunBatch(args);
    EXPECT_EQ(o.exit_code, 1) << source[1];
    // A search backwards from position 0 can match only at the start, so this asks whether the
    // text begins so, without fixing the system's wording after the path.
    EXPECT_EQ(o.err.rfind("quillane-batch: " + source[1] + ": ", 0), 0u) << o.err;
    std::vector<std::string> lines;
    std::istringstream in(o.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u) << o.out;
    EXPECT_EQ(lines[1].rfind("{\"type\":\"source\",\"path\":\"" + source[1] + "\",", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(",\"status\":\"failed\",\"error\":\""), std::string::npos) << lines[1];
    // The page on the command line is not counted, as no page was begun, and the source that
    // failed is not counted under "failed", which is for pages. The exit code and the source
    // record tell of it.
    EXPECT_EQ(lines[2], "{\"type\":\"summary\",\"pages\":0,\"changed\":0,\"replacements\":0,\"failed\":0,"
                        "\"excluded\":0,\"passed_over\":0,\"rewritten\":0,\"unchanged\":0}");
    EXPECT_EQ(ReadFile(dir / "a.html"), "X\r\n") << "no page from a command line read in part";
  }
  // The dry run ends its JSON with the summary too when its source fails.
  const Outcome dry = RunBatch({"--dry-run", "--json", "--scan", dir / "gone", "--find", "X", "--replace", "Y"});
  EXPECT_EQ(dry.exit_code, 1);
  EXPECT_NE(dry.out.find("{\"type\":\"summary\",\"pages\":0,"), std::string::npos) << dry.out;
}

// With --keep-going a site's bad pages (one in UTF-16, one that cannot be
// read, one missing) are each said, left as they were, and counted; every
// other page is rewritten, in groups and one at a time, and the journal
// undoes what was done.
TEST(QuillaneBatch, KeepGoingRewritesEveryPageButThoseThatFail) {
  // The failing pages are the third, fifth and seventh. Taken two at a time from the start, each
  // of them shares a pair with a good page that must still be rewritten; with 256 all eight fit in
  // one group, and with 1 each page stands alone.
  for (const char* group : {"1", "2", "256"}) {
    TempDir dir;
    ::mkdir((dir / "site").c_str(), 0755);
    // The length is given because the text holds NUL bytes, which would end it early: two bytes of
    // byte order mark and eight characters of two bytes each make 18. An octal escape takes three
    // digits at most, so \0002 is a NUL and then the digit 2.
    const std::string utf16("\xff\xfe(\0c\0)\0 \0002\0000\0000\0002\0", 18);
    std::vector<std::string> pages;
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h"}) {
      pages.push_back(dir / ("site/" + std::string(name) + ".html"));
      WriteFile(pages.back(), "(c) 2002\r\n");
    }
    WriteFile(dir / "site/c.html", utf16);
    // A link to itself cannot be opened, whoever runs the test.
    std::filesystem::remove(dir / "site/e.html");
    ::symlink("e.html", (dir / "site/e.html").c_str());
    // The page is gone, but its name stays in the list that was built above.
    std::filesystem::remove(dir / "site/g.html");
    std::vector<std::string> args = {"--keep-going", "--json", "--group-size", group, "--journal", dir / "journal",
                                     "--find", "(c) 2002", "--replace", "(c) 2003"};
    args.insert(args.end(), pages.begin(), pages.end());
    const Outcome o = RunBatch(args, {"LC_ALL=C"});
    EXPECT_EQ(o.exit_code, 1) << group;
    // One line for each failure, in the order of the list, and nothing else: the pages that went
    // well are not mentioned on standard error. Error 40 is what Linux gives for the link that
    // points to itself.
    EXPECT_EQ(o.err, "quillane-batch: " + dir / "site/c.html" + ": Not a single-byte text file (UTF-16)\n" +
                         "quillane-batch: " + dir / "site/e.html" +
                         ": I/O error 40 (Too many levels of symbolic links)\n" + "quillane-batch: " +
                         dir / "site/g.html" + ": File not found\n")
        << group;
    for (const char* name : {"a", "b", "d", "f", "h"})
      EXPECT_EQ(ReadFile(dir / ("site/" + std::string(name) + ".html")), "(c) 2003\r\n") << group << name;
    // The refused page keeps each of its bytes, NULs too.
    EXPECT_EQ(ReadFile(dir / "site/c.html"), utf16);
    // Eight names less the one removed make 7, with the link counted as an entry. A scratch copy
    // left beside a page would make it more; the journal lies outside this folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "site"), {}), 7) << "nothing beside";
    // Each page said in list order, the failures with their reasons.
    std::vector<std::string> said;
    std::istringstream lines(o.out);
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with("{\"type\":\"page\"")) said.push_back(line);
    // The output has other records too, so only those of the type "page" are gathered. The pages
    // that failed have theirs as well, which makes 8 and not 5.
    ASSERT_EQ(said.size(), 8u) << o.out;
    for (std::size_t i = 0; i < pages.size(); ++i)
      EXPECT_EQ(said[i].rfind("{\"type\":\"page\",\"path\":\"" + pages[i] + "\"", 0), 0u) << said[i];
    // Index 2 is c.html and index 6 is g.html, as the records follow the list from 0. The null
    // says that no scratch copy was left for the user to deal with.
    EXPECT_NE(said[2].find("\"status\":\"failed\",\"error\":\"Not a single-byte text file (UTF-16)\",\"scratch_copy\":null"),
              std::string::npos) << said[2];
    EXPECT_NE(said[6].find("\"status\":\"failed\",\"error\":\"File not found\""), std::string::npos) << said[6];
    // The 5 pages changed and the 3 that failed make up the 8. The trailing comma keeps the last
    // number from matching a longer one.
    EXPECT_NE(o.out.find("{\"type\":\"summary\",\"pages\":8,\"changed\":5,\"replacements\":5,\"failed\":3,"),
              std::string::npos) << o.out;

    // The journal holds only what was done, so undoing it succeeds although the run itself ended
    // with exit 1.
    const Outcome undo = RunBatch({"--undo", dir / "journal"});
    EXPECT_EQ(undo.exit_code, 0) << undo.err;
    for (const char* name : {"a", "b", "d", "f", "h"})
      EXPECT_EQ(ReadFile(dir / ("site/" + std::string(name) + ".html")), "(c) 2002\r\n") << group << name;
  }
  TempDir dir;
  WriteFile(dir / "a.html", "X\r\n");
  const Outcome report = RunBatch({"--keep-going", "--report", "--find", "X", "--replace", "Y", dir / "gone.html",
                                   dir / "a.html"});
  EXPECT_EQ(report.exit_code, 1);
  // In the text report a failure takes its place among the pages, on standard output, and the
  // count of failures is added to the last line.
  EXPECT_EQ(report.out, dir / "gone.html: failed: File not found; the page is as it was\n" + dir / "a.html" +
                            ": 1 replacement (pass one 1, pass two 0), 0 line ends changed\n"
                            "1 page rewritten, 0 unchanged, 1 replacement, 1 failed\n");
  // The missing page comes first, so without the option the second page is never reached and keeps
  // the Y from the run before.
  const Outcome stops = RunBatch({"--find", "Y", "--replace", "Z", dir / "gone.html", dir / "a.html"});
  EXPECT_EQ(stops.exit_code, 1);
  EXPECT_EQ(ReadFile(dir / "a.html"), "Y\r\n") << "without --keep-going, the run stops at the failure";
}

// A small site for the outputs: pages of every kind the line model meets.
void MakeSite(const TempDir& dir) {
  WriteFile(dir / "a.html", "<p>(c) 2002 Acme</p>\r\n<p>plain</p>\r\n");
  // The line model ends a line at CR LF only, so this page is one line with LFs in it. The byte 01
  // is there for outputs that must escape what cannot be printed.
  WriteFile(dir / "b.html", "LF only (c) 2002\n<br>\x01\n");
  WriteFile(dir / "c.html", "\xa9 2002 Acme\r\n");
  // A lone CR, several occurrences close together, and no line end after the last line.
  WriteFile(dir / "d.html", "keep\r\nlone (c) 2002\r(c) 2002 (c) 2002 (c) 2002");
  WriteFile(dir / "e.html", "nothing here\r\n");
}

// The output of quillane-batch run in `dir` with relative paths, compared
// with a golden file (QUILLANE_UPDATE_GOLDEN=1 writes it anew).
void ExpectGolden(const TempDir& dir, const std::string& args, const std::string& golden) {
  // The arguments are pasted into the script, so the shell splits and unquotes them: a text with
  // blanks needs its own single quotes. The folder goes in as $1 instead. Running inside it keeps
  // the temporary folder's name, which differs from run to run, out of the output.
  const auto o = testing::RunProcess(
      {"/bin/sh", "-c", "cd \"$1\" && exec \"$2\" " + args, "sh", dir.path(), QUILLANE_BATCH});
  const std::string path = SOURCE_DIR "/tests/cli/golden/" + golden;
  // It is enough that the variable exists, whatever its value. The comparison below then reads
  // back what was just written, so such a run shows nothing about the output; the change in the
  // golden file has to be looked at.
  if (std::getenv("QUILLANE_UPDATE_GOLDEN") != nullptr) WriteFile(path, o.out);
  EXPECT_EQ(o.out, ReadFile(path)) << golden << "\n" << o.err;
}

TEST(QuillaneBatch, DryRunDiffAndJsonWriteNothing) {
  TempDir dir;
  MakeSite(dir);
  // The missing page stands before the last one, so each output also has to deal with a page after
  // a failure. Only standard output is compared with the golden file.
  const std::string pages = "a.html b.html c.html d.html missing.html e.html";
  const std::string texts = "--find '(c) 2002' --replace '(c) 2003' ";
  ExpectGolden(dir, "--dry-run " + texts + pages, "dry_run.txt");
  ExpectGolden(dir, "--dry-run --diff --color=never " + texts + pages, "diff.txt");
  ExpectGolden(dir, "--dry-run --json --find '\xc2\xa9 2002' --replace x " + pages, "json.txt");
  // A second site made in the same way serves as the measure, so the contents of the pages are
  // written down in one place only.
  TempDir untouched;
  MakeSite(untouched);
  for (const char* name : {"a.html", "b.html", "c.html", "d.html", "e.html"})
    EXPECT_EQ(ReadFile(dir / name), ReadFile(untouched / name)) << name;
  // Five pages were made and five entries are there: no scratch copy was left, and the missing
  // page was not created by being named.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 5);

  // No page needs to hold the text for this warning: it is about the command line, and it does not
  // change the exit code.
  const Outcome o = RunBatch({"--dry-run", "--find", "X", "--replace", "", dir / "a.html"});
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.err, "quillane-batch: warning: the new notice is empty: occurrences are deleted\n");
  EXPECT_EQ(RunBatch({"--dry-run", "--find", "X", "--replace", "Y", dir / "gone"}).exit_code, 1);
}

// Pages are read side by side, but the dry run says them in the list's
// order, and its failures on standard error in that order too:
// many small pages with a few large ones, a missing page and a refused
// one in the middle, each line as the dry run of that page alone says it.
TEST(QuillaneBatch, ADryRunOfManyPagesSaysThemInTheListsOrder) {
  TempDir dir;
  // These are five arguments, so page number i is args[5 + i] from here on. The index of the
  // refused page and the start of the loop further down depend on that.
  std::vector<std::string> args = {"--dry-run", "--find", "A", "--replace", "B"};
  for (int i = 0; i < 300; ++i) {
    const std::string page = dir / (std::to_string(i) + ".html");
    std::string text;
    // Between no lines and four, so neighbouring pages give different counts and two lines that
    // changed places would be noticed.
    for (int line = 0; line < i % 5; ++line) text += "A line\r\n";
    // Pages 7, 67, 127, 187 and 247 are over 2 MiB each and take longer to read than the small
    // ones after them, which could then be ready first. That is when the order could go wrong.
    if (i % 60 == 7) text += std::string(2 << 20, 'z') + "\rA\r";
    // Page 150 is named but not written: the missing one.
    if (i != 150) WriteFile(page, text);
    args.push_back(page);
  }
  // Page 151 becomes UTF-16, right after the missing one, so two failures follow each other. The
  // literal is in two parts because A is a hexadecimal digit and would be read as part of the
  // escape; the length keeps the NUL at the end.
  WriteFile(args[5 + 151], std::string("\xff\xfe" "A\0", 4));
  const Outcome all = RunBatch(args);
  EXPECT_EQ(all.exit_code, 1);
  std::string out, err;
  for (std::size_t i = 5; i < args.size(); ++i) {
    // Each page in a run of its own, where nothing can overtake it. Joining these outputs gives
    // the expected text only because a dry run in text form ends with no total; a summary line
    // there would break this comparison.
    const Outcome one = RunBatch({"--dry-run", "--find", "A", "--replace", "B", args[i]});
    out += one.out;
    err += one.err;
  }
  EXPECT_EQ(all.err, err);
  EXPECT_EQ(all.out, out);
}

// The output of quillane-batch run in `dir` with `args`, standard output only.
std::string OutputIn(const TempDir& dir, const std::string& args) {
  // As in ExpectGolden, the shell reads `args`, so texts with blanks or odd bytes are quoted by
  // the caller. The exit code is dropped, and the C locale keeps the output the same wherever the
  // test is run.
  const auto o = testing::RunProcess(
      {"/bin/sh", "-c", "cd \"$1\" && exec \"$2\" " + args, "sh", dir.path(), QUILLANE_BATCH},
      {"LC_ALL=C"});
  return o.out;
}

// A real run says of each page what its dry run said, in text and in JSON:
// the same figures, the same notes.
TEST(QuillaneBatch, ARealRunSaysWhatItsDryRunSaid) {
  const std::string pages = " a.html b.html c.html d.html e.html";
  // The last pair puts X for X, and no page of the site holds an X, so the only changes left to
  // report are those to line ends.
  for (const std::string texts : {"--find '(c) 2002' --replace '(c) 2003'",
                                   "--find '\xc2\xa9 2002' --replace x", "--find X --replace X"}) {
    // Two equal sites: the real run changes its own, and the dry run must still find the pages as
    // they were made.
    TempDir dry, real;
    MakeSite(dry);
    MakeSite(real);
    const std::string said = OutputIn(dry, "--dry-run " + texts + pages);
    const std::string done = OutputIn(real, "--report " + texts + pages);
    // The real run's output has to begin with the whole of the dry run's; what follows may be the
    // total and nothing more, which the next check asks of the rest.
    EXPECT_EQ(done.substr(0, said.size()), said) << texts;
    EXPECT_TRUE(std::regex_match(done.substr(said.size()),
                                 std::regex("[0-9]+ pages? rewritten, [0-9]+ unchanged, [0-9]+ "
                                            "replacements?\n")))
        << done;
    // The text run has rewritten these pages, so they are made anew for the JSON run.
    MakeSite(real);
    std::string dry_json = OutputIn(dry, "--dry-run --json " + texts + pages);
    std::string real_json = OutputIn(real, "--json " + texts + pages);
    // Takes out the fields in which the two runs are bound to differ, each with the comma before
    // it, so that the rest still reads as a list of fields. A value is taken to end at the next
    // comma or closing brace, which holds for numbers, true and false, and short words.
    for (std::string* json : {&dry_json, &real_json})
      *json = std::regex_replace(*json, std::regex(",\"(dry_run|status|rewritten|unchanged)\":[^,}]+"), "");
    EXPECT_EQ(dry_json, real_json) << texts;
  }
}

// A name that is not UTF-8 keeps its bytes in the JSON, beside a UTF-8 form.
TEST(QuillaneBatch, JsonKeepsTheBytesOfEveryName) {
  TempDir dir;
  WriteFile(dir / "caf\xe9 \"\\\n.html", "X\r\n");
  const std::string out = OutputIn(dir, "--json --find X --replace Y 'caf\xe9 \"\\\n.html'");
  // In the readable path the byte e9 becomes U+FFFD and can no longer be told from other bad
  // bytes; the quote, the backslash and the newline are escaped. The second field gives each of
  // the 13 bytes as two hexadecimal digits: 63 61 66 is "caf", e9 the odd byte, 20 22 5c 0a the
  // blank, quote, backslash and newline, and the rest ".html".
  EXPECT_NE(out.find("\"path\":\"caf\\ufffd \\\"\\\\\\u000a.html\",\"path_bytes\":\"636166e920225c0a2e68746d6c\""),
            std::string::npos)
      << out;
  // The file with that very name was rewritten, so the escaping is a matter of the output only.
  EXPECT_EQ(ReadFile(dir / "caf\xe9 \"\\\n.html"), "Y\r\n");
}

// The diff of a page read as one line shows the bytes around its change,
// marked, not the whole line twice.
TEST(QuillaneBatch, TheDiffOfALongLineShowsItsChange) {
  TempDir dir;
  std::string page;
  // With LF alone at its line ends, the page is one line. Each piece has 13 bytes and its number,
  // about 349,000 bytes in all, so a diff that showed the line before and after would be near
  // 700,000, far over the limit checked below.
  for (int i = 0; i < 20000; ++i) page += "<p>line " + std::to_string(i) + "</p>\n";
  page.insert(page.size() / 2, "(c) 2002");
  WriteFile(dir / "lf.html", page);
  const std::string diff = OutputIn(dir, "--dry-run --diff --find '(c) 2002' --replace '(c) 2003' lf.html");
  EXPECT_LT(diff.size(), 1000u) << "for a page of " << page.size() << " bytes";
  EXPECT_NE(diff.find("@@ -1,1 +1,1 @@ long line: only the bytes around the change, ... for the rest\n"),
            std::string::npos)
      << diff;
  // The removed line begins with the dots, since its change lies in the middle of the page and not
  // at its start.
  EXPECT_NE(diff.find("\n-...") , std::string::npos) << diff;
  EXPECT_NE(diff.find("(c) 2003"), std::string::npos) << diff;
}

// Nothing to do, or pages the scan could not reach, is said, not silent.
TEST(QuillaneBatch, ZeroPagesAndPagesPassedOverAreWarnings) {
  TempDir dir;
  ::mkdir((dir / "empty").c_str(), 0755);
  ::mkdir((dir / "site").c_str(), 0755);
  WriteFile(dir / "site/a.html", "X\r\n");
  ::mkdir((dir / "masked").c_str(), 0755);
  WriteFile(dir / "masked/a.html", "X\r\n");
  std::string deep = dir / "site";
  // A tree deeper than a path may be long: the scan cannot look below it.
  const std::string step(200, 'd');
  ASSERT_EQ(::chdir(deep.c_str()), 0);
  // Each folder adds 201 bytes to the path, so 25 of them make 5,025, over the 4,096 that Linux
  // takes in one path. No full path can name the lowest ones, so they are made by stepping into
  // each in turn.
  for (int i = 0; i < 25; ++i) {
    ASSERT_EQ(::mkdir(step.c_str(), 0755), 0);
    ASSERT_EQ(::chdir(step.c_str()), 0);
  }
  // Leaves the deep tree again, so the runs below do not start inside it.
  ASSERT_EQ(::chdir("/"), 0);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // In the third case a page is there, but the masks are separated by a blank. Only a semicolon
  // separates masks, so this is one pattern with a blank in it, which a.html does not match.
  const std::vector<Case> cases = {
      {{"--files-from", "/dev/null"}, "quillane-batch: warning: no pages to process\n"},
      {{"--scan", dir / "empty"}, "quillane-batch: warning: no pages to process\n"},
      {{"--scan", dir / "masked", "--mask", "*.htm *.html"}, "quillane-batch: warning: no pages to process\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--find", "X", "--replace", "Y"});
    const Outcome o = RunBatch(args);
    // Nothing to do is a warning, not a failure, so a script that works on an empty folder goes
    // on.
    EXPECT_EQ(o.exit_code, 0) << c.err;
    EXPECT_EQ(o.err, c.err);
  }
  const Outcome scan = RunBatch({"--scan", dir / "site", "--find", "X", "--replace", "Y"});
  EXPECT_EQ(scan.exit_code, 0);
  // Only the start of the path is checked: how far down the scan comes depends on the length of
  // the temporary folder's own path.
  EXPECT_NE(scan.err.find("quillane-batch: warning: " + dir / "site/"), std::string::npos) << scan.err;
  EXPECT_NE(scan.err.find(": passed over by the scan: I/O error 36 (File name too long)\n"),
            std::string::npos)
      << scan.err;
  // The page that could be reached was still rewritten.
  EXPECT_EQ(ReadFile(dir / "site/a.html"), "Y\r\n");
  // The JSON has the same warning as a record of its own, with the path in a field beside the
  // message and not in its text.
  const Outcome json = RunBatch({"--json", "--scan", dir / "site", "--find", "Y", "--replace", "Z"});
  EXPECT_NE(json.out.find("{\"type\":\"warning\",\"message\":\"passed over by the scan: I/O error 36 "
                          "(File name too long)\",\"path\":\"" + dir / "site/"),
            std::string::npos)
      << json.out;
  std::filesystem::remove_all(dir / "site");
}

// A list from find -print0 read as lines says what to do.
TEST(QuillaneBatch, AListWithNulBytesAsksForMinusZero) {
  TempDir dir;
  WriteFile(dir / "a.html", "X\r\n");
  // The NUL is made as a string of length 1, because a literal holding just a NUL would be taken
  // as an empty C string and add nothing.
  WriteFile(dir / "list", dir / "a.html" + std::string(1, '\0') + dir / "b.html" + std::string(1, '\0'));
  const Outcome o = RunBatch({"--files-from", dir / "list", "--find", "X", "--replace", "Y"});
  // Exit 2 is the code of a wrong command line, as in UsageErrorsSayWhatWasWrong, not the 1 of a
  // page that failed: the remedy is another option.
  EXPECT_EQ(o.exit_code, 2);
  // Cuts the output after its first newline, so whatever follows that line is not held to a
  // wording.
  EXPECT_EQ(o.err.substr(0, o.err.find('\n') + 1),
            "quillane-batch: " + dir / "list" +
                " holds NUL bytes: for a list of NUL-separated paths (find -print0), give -0\n");
  EXPECT_EQ(ReadFile(dir / "a.html"), "X\r\n");
}

// A list read from a terminal says that it waits for it.
TEST(QuillaneBatch, AListFromTheTerminalSaysItIsRead) {
  // A pair of linked terminals: the test holds the master side, and the batch reads the other as
  // if a user typed there. O_NOCTTY keeps it from becoming the test's own controlling terminal.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  // The name lies in a buffer that a later ptsname call may overwrite, so it is copied into a
  // string at once.
  const std::string terminal = ::ptsname(master);
  // The program is $0 and the terminal $1. The redirection makes the terminal standard input only,
  // so the messages still go where the test collects them.
  testing::Process batch({"/bin/sh", "-c", "exec \"$0\" --files-from - --find X --replace Y < \"$1\"",
                          QUILLANE_BATCH, terminal});
  ASSERT_EQ(::write(master, "\x04", 1), 1);  // end of the list: Ctrl-D
  // The master is closed only after the batch has ended: closing it sooner would hang up the
  // terminal while it is being read.
  const Outcome o = batch.Wait();
  ::close(master);
  EXPECT_EQ(o.exit_code, 0);
  EXPECT_EQ(o.err,
            "quillane-batch: reading the list of pages from standard input (the terminal); end it "
            "with Ctrl-D\nquillane-batch: warning: no pages to process\n");
}

// What is not a page says what it is.
TEST(QuillaneBatch, WhatIsNotAPageSaysWhatItIs) {
  TempDir dir;
  ::mkdir((dir / "folder.html").c_str(), 0755);
  // A FIFO with no writer would hold up a plain open for reading for good, so this page also shows
  // that the batch does not wait on it.
  ASSERT_EQ(::mkfifo((dir / "fifo.html").c_str(), 0644), 0);
  WriteFile(dir / "about.html", "X\r\n");
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  // The names end in .html, so the refusal comes from what the files are. The folder and the
  // device are tried with the dry run as well, which has to use the same words.
  const std::vector<Case> cases = {
      {{dir / "folder.html"}, dir / "folder.html: File access denied (a directory)"},
      {{dir / "fifo.html"}, dir / "fifo.html: File access denied (not a regular file)"},
      {{"/dev/null"}, "/dev/null: File access denied (not a regular file)"},
      {{"--scan", dir / "about.html"}, dir / "about.html: Invalid filename (not a folder)"},
      {{"--dry-run", dir / "folder.html"}, dir / "folder.html: File access denied (a directory)"},
      {{"--dry-run", "/dev/null"}, "/dev/null: File access denied (not a regular file)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // The options come after the paths here, so the program has to accept both orders.
    args.insert(args.end(), {"--find", "X", "--replace", "Y"});
    const Outcome o = RunBatch(args);
    EXPECT_EQ(o.exit_code, 1) << c.line;
    EXPECT_EQ(o.err, "quillane-batch: " + c.line + "\n");
  }
}

// Whatever the run refuses, its dry run refuses with the same message for
// the same file, checked in the same order: a UTF-16 page in a folder the
// user may not write is refused for its encoding, a plain page there for its
// scratch copy.
TEST(QuillaneBatch, TheDryRunRefusesWhatTheRunRefuses) {
  TempDir dir;
  ::mkdir((dir / "closed").c_str(), 0755);
  WriteFile(dir / "closed/plain.html", "X\r\n");
  // The length counts the NULs: two bytes of byte order mark and three characters of two bytes
  // make 8. In the closed folder, whose mode 0555 lets no file be made, the pages themselves are
  // writable by everyone, so only the scratch copy can be refused there.
  WriteFile(dir / "closed/wide.html", std::string("\xff\xfeX\0\r\0\n\0", 8));
  ::chmod((dir / "closed/plain.html").c_str(), 0666);
  ::chmod((dir / "closed/wide.html").c_str(), 0666);
  ::chmod((dir / "closed").c_str(), 0555);
  WriteFile(dir / "read-only.html", "X\r\n");
  ::chmod((dir / "read-only.html").c_str(), 0444);
  ::mkdir((dir / "folder.html").c_str(), 0755);
  struct Case {
    std::string page, line;
  };
  // The two pages in the closed folder show the order of the checks. The wide one has two things
  // wrong with it and is refused for its encoding, so that is looked at before the scratch copy;
  // the plain one gets as far as the copy, and the message names the .bak file.
  const std::vector<Case> cases = {
      {dir / "closed/plain.html", dir / "closed/plain.html.bak: File access denied"},
      {dir / "closed/wide.html", dir / "closed/wide.html: Not a single-byte text file (UTF-16)"},
      {dir / "read-only.html", dir / "read-only.html: File access denied"},
      {dir / "missing.html", dir / "missing.html: File not found"},
      {dir / "folder.html", dir / "folder.html: File access denied (a directory)"},
      {"/dev/null", "/dev/null: File access denied (not a regular file)"},
  };
  for (const Case& c : cases) {
    // Root may write whatever the mode bits say, so these refusals would not happen if the test
    // ran as root with its own rights. What both runs said comes back as one text and is compared
    // outside.
    const std::string said = testing::RunUnprivileged([&] {
      std::string both;
      for (const bool dry : {true, false}) {
        std::vector<std::string> args = {"--find", "X", "--replace", "Y", c.page};
        if (dry) args.insert(args.begin(), "--dry-run");
        const Outcome o = RunBatch(args);
        both += std::to_string(o.exit_code) + " " + o.err;
      }
      return both;
    });
    // The leading 1 is the exit code. The dry run comes first and the real run second, and the
    // line has to appear twice without a difference.
    const std::string line = "1 quillane-batch: " + c.line + "\n";
    EXPECT_EQ(said, line + line) << c.page;
  }
  EXPECT_EQ(ReadFile(dir / "closed/plain.html"), "X\r\n");
  ::chmod((dir / "closed").c_str(), 0755);
}

TEST(QuillaneBatch, ReportSaysWhatTheRunDid) {
  TempDir dir;
  MakeSite(dir);
  // The missing page stands before c.html, so the report ends at the failure and the last page is
  // not begun. That is checked on the file itself below.
  ExpectGolden(dir, "--report --find '(c) 2002' --replace '(c) 2003' a.html d.html e.html missing.html c.html",
               "report.txt");
  EXPECT_EQ(ReadFile(dir / "a.html"), "<p>(c) 2003 Acme</p>\r\n<p>plain</p>\r\n");
  EXPECT_EQ(ReadFile(dir / "c.html"), "\xa9 2002 Acme\r\n") << "after the failure";
  // The page "a" does not exist, and still the exit code is 2 and not 1: the options are checked
  // against each other before a page is opened.
  const Outcome usage = RunBatch({"--report", "--dry-run", "--find", "X", "--replace", "Y", "a"});
  EXPECT_EQ(usage.exit_code, 2);
  EXPECT_EQ(RunBatch({"--diff", "--find", "X", "--replace", "Y", "a"}).exit_code, 2);
}

// --undo says in words what it found instead of a journal; a path in an
// undo's message, the journal's too, is escaped to one line.
TEST(QuillaneBatch, UndoSaysWhatItFoundAndEscapesEveryPath) {
  TempDir dir;
  ::mkdir((dir / "empty").c_str(), 0700);
  // A folder without a journal and no folder at all get different messages, so a mistyped path can
  // be told from a wrong folder.
  EXPECT_EQ(RunBatch({"--undo", dir / "empty"}).err,
            "quillane-batch: " + dir / "empty" + ": Holds no journal of a run\n");
  EXPECT_EQ(RunBatch({"--undo", dir / "missing"}).err,
            "quillane-batch: " + dir / "missing" + ": No such folder\n");
  // The newline in the journal's name must come out as \n in the message, or the message would be
  // two lines.
  const std::string journal = dir / "run\nnext";
  WriteFile(dir / "a.html", "X\r\n");
  ASSERT_EQ(RunBatch({"--journal", journal, "--find", "X", "--replace", "Y", dir / "a.html"}).exit_code, 0);
  // A folder where the page was: it cannot be written back.
  std::filesystem::remove(dir / "a.html");
  ::mkdir((dir / "a.html").c_str(), 0700);
  // The undo cannot put the page back, so it says where the original can be found: "X", CR, LF are
  // 3 bytes, and as the first page copied they lie at byte 0 of the journal's copies.
  const Outcome undo = RunBatch({"--undo", journal});
  EXPECT_EQ(undo.exit_code, 1);
  EXPECT_EQ(undo.err, "quillane-batch: " + dir / "a.html" +
                          ": not restored: File access denied (a directory) while restoring it; the page is as it "
                          "was; its original is the 3 bytes at byte 0 of " + dir / "run\\nnext/copies\n");
}

TEST(QuillaneBatch, JournalAndUndo) {
  TempDir dir;
  WriteFile(dir / "a.html", "X\r\n");
  WriteFile(dir / "b.html", "X\r\n");
  const std::string journal = dir / "journal";
  const Outcome run = RunBatch({"--journal", journal, "--find", "X", "--replace", "Y",
                                dir / "a.html", dir / "b.html"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // A journal belongs to one run. Writing a second one over it would lose what is needed to undo
  // the first, so the run is refused before it touches a page, and a.html keeps its Y.
  const Outcome refused = RunBatch({"--journal", journal, "--find", "Y", "--replace", "Z", dir / "a.html"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err, "quillane-batch: " + journal + ": Holds the journal of another run already\n");
  EXPECT_EQ(ReadFile(dir / "a.html"), "Y\r\n") << "a refused journal stops the run";
  // Edited after the run: writing the original back would throw this edit away, so the undo leaves
  // the page, reports it and ends with 1. The other page is restored all the same.
  WriteFile(dir / "b.html", "edited\r\n");
  const Outcome undo = RunBatch({"--undo", journal});
  EXPECT_EQ(undo.exit_code, 1);
  EXPECT_EQ(undo.err, "quillane-batch: " + dir / "b.html" + ": not restored: changed since the run\n");
  EXPECT_EQ(ReadFile(dir / "a.html"), "X\r\n");
  EXPECT_EQ(ReadFile(dir / "b.html"), "edited\r\n");
  EXPECT_EQ(RunBatch({"--undo", journal}).exit_code, 1) << "undone already";

  WriteFile(dir / "c.html", "X\r\n");
  EXPECT_EQ(RunBatch({"--journal", dir / "j2", "--find", "X", "--replace", "Y", dir / "c.html"}).exit_code, 0);
  // The form with '=' works like the one with a separate argument, and an undo with nothing to
  // report prints nothing.
  const Outcome clean = RunBatch({"--undo=" + dir / "j2"});
  EXPECT_EQ(clean.exit_code, 0) << clean.err;
  EXPECT_EQ(clean.out + clean.err, "");
  // With --undo a page or another option is a wrong command line, exit 2, even though this journal
  // is already used up.
  EXPECT_EQ(RunBatch({"--undo", dir / "j2", "extra"}).exit_code, 2);
  EXPECT_EQ(RunBatch({"--undo", dir / "j2", "--find", "X"}).exit_code, 2);
}

TEST(QuillaneBatch, ProgressLinesOffATerminal) {
  TempDir dir;
  // Three pages in groups of two make a full group and a group of one, and there must still be a
  // line for each page.
  std::vector<std::string> args = {"--progress", "--group-size", "2", "--find", "X", "--replace", "Y"};
  for (int i = 0; i < 3; ++i) {
    WriteFile(dir / (std::to_string(i) + ".html"), "X\r\n");
    args.push_back(dir / (std::to_string(i) + ".html"));
  }
  const Outcome o = RunBatch(args);
  EXPECT_EQ(o.exit_code, 0);
  // Sizes and speeds differ from run to run, so only their form is checked. Each report is a line
  // of its own, with none of the carriage returns that would redraw one line on a terminal.
  const std::regex line("quillane-batch: page [1-3] of 3, [0-9]+\\.[0-9] MiB, [0-9]+\\.[0-9] MiB/s\n");
  std::istringstream lines(o.err);
  int count = 0;
  for (std::string l; std::getline(lines, l); ++count)
    EXPECT_TRUE(std::regex_match(l + "\n", line)) << l;
  EXPECT_EQ(count, 3);
}

// Each wrong command line is refused with exit 2, a line that says what was
// wrong, and the usage.
TEST(QuillaneBatch, UsageErrorsSayWhatWasWrong) {
  // Added at the end of the cases marked true, so that the mistake under test is the only one in
  // the command. In the case that gives --find z they are the mistake: the option is then there
  // twice.
  const std::vector<std::string> texts = {"--find", "x", "--replace", "y"};
  struct Case {
    std::vector<std::string> args;
    bool with_texts;
    std::string problem;
  };
  // Some of these values are chosen for the way they could slip through. 18446744073709551617 is
  // 2^64 + 1, which a 64-bit number that wraps would take for 1, a size within the range; ' 2'
  // would pass a parser that skips blanks; 0 and 65537 are the first numbers outside the range.
  // The bytes ed a0 80 have the form of a UTF-8 character but stand for a surrogate, which strict
  // UTF-8 does not allow.
  const std::vector<Case> cases = {
      {{}, true, "no pages given: name a FILE, --files-from LIST or --scan FOLDER"},
      {{"--replace", "y", "p.html"}, false, "--find is missing"},
      {{"--find", "x", "p.html"}, false, "--replace is missing"},
      {{"--bogus", "p.html"}, true, "unknown option '--bogus'"},
      {{"--in-place", "p.html"}, true, "unknown option '--in-place'"},
      {{"-r", "p.html"}, true, "unknown option '-r'"},
      {{"-i", "p.html"}, true, "unknown option '-i'"},
      {{"-n", "p.html"}, true, "unknown option '-n'"},
      {{"--re", "p.html"}, true, "option '--re' is ambiguous: --replace, --report"},
      {{"--find"}, false, "--find needs a TEXT"},
      {{"--undo"}, false, "--undo needs a FOLDER"},
      {{"--group-size", "-1", "p.html"}, true, "--group-size: '-1' is not a number from 1 to 65536"},
      {{"--group-size", "18446744073709551617", "p.html"}, true,
       "--group-size: '18446744073709551617' is not a number from 1 to 65536"},
      {{"--group-size=0", "p.html"}, true, "--group-size: '0' is not a number from 1 to 65536"},
      {{"--group-size", " 2", "p.html"}, true, "--group-size: ' 2' is not a number from 1 to 65536"},
      {{"--group-size", "65537", "p.html"}, true, "--group-size: '65537' is not a number from 1 to 65536"},
      {{"--flush=sometimes", "p.html"}, true, "--flush: 'sometimes' is not one of each-file, file-system"},
      {{"--dry-run", "--diff", "--color=sometimes", "p.html"}, true,
       "--color: 'sometimes' is not one of auto, always, never"},
      {{"--dry-run", "--diff", "--color", "always", "p.html"}, true,
       "--color takes its value after '=': --color=always"},
      {{"--dry-run=yes", "p.html"}, true, "--dry-run takes no value"},
      {{"--find", "z", "p.html"}, true, "--find is given twice"},
      {{"--mask", "*.htm", "p.html"}, true, "--mask goes with --scan"},
      {{"--exclude", "old", "p.html"}, true, "--exclude goes with --scan"},
      {{"--no-default-excludes", "p.html"}, true, "--no-default-excludes goes with --scan"},
      {{"--exclude", " ;", "--scan", "s"}, true, "--exclude: ' ;' holds no pattern"},
      {{"--no-default-excludes", "--no-default-excludes", "--scan", "s"}, true,
       "--no-default-excludes is given twice"},
      {{"--n", "--scan", "s"}, true, "option '--n' is ambiguous: --null, --no-default-excludes"},
      {{"-0", "p.html"}, true, "-0 (--null) goes with --files-from"},
      {{"--diff", "p.html"}, true, "--diff goes with --dry-run"},
      {{"--dry-run", "--color=always", "p.html"}, true, "--color goes with --diff"},
      {{"--dry-run", "--diff", "--json", "p.html"}, true, "--diff and --json do not go together: choose one"},
      {{"--report", "--json", "p.html"}, true,
       "--report and --json do not go together: --json reports already"},
      {{"--dry-run", "--report", "p.html"}, true, "--report is for a real run, not --dry-run"},
      {{"--dry-run", "--journal", "j", "p.html"}, true, "--journal is for a real run, not --dry-run"},
      {{"--dry-run", "--progress", "p.html"}, true, "--progress is for a real run, not --dry-run"},
      {{"--dry-run", "--group-size", "2", "p.html"}, true, "--group-size is for a real run, not --dry-run"},
      {{"--dry-run", "--flush=file-system", "p.html"}, true, "--flush is for a real run, not --dry-run"},
      {{"--dry-run", "--keep-going", "p.html"}, true, "--keep-going is for a real run, not --dry-run"},
      {{"--keep", "p.html"}, true, "option '--keep' is ambiguous: --keep-going, --keep-line-ends"},
      {{"--undo", "j", "p.html"}, false, "--undo takes nothing else, but a FILE is given"},
      {{"--undo", "j", "--find", "x"}, false, "--undo takes nothing else, but --find is given"},
      {{"--find", "\n", "--replace", "y", "--\xfe"}, false, "unknown option '--\\376'"},
      {{"--every-form", "--find", "\xa9 2002 Acme", "--replace", "x", "p.html"}, false,
       "--find: '\\251 2002 Acme' is not UTF-8, as --every-form reads it"},
      {{"--find", "\xc2\xa9 2002", "--replace", "\xc2\xa9 2003\xc2", "--every-form", "p.html"}, false,
       "--replace: '\\302\\251 2003\\302' is not UTF-8, as --every-form reads it"},
      {{"--every-form", "--find", "\xed\xa0\x80", "--replace", "x", "p.html"}, false,
       "--find: '\\355\\240\\200' is not UTF-8, as --every-form reads it"},
      {{"--find", "x", "--years", "--replace", "y", "p.html"}, false,
       "--replace does not go with --years: the notices keep their text, only their years change"},
      {{"--years=2026", "p.html"}, false, "--find is missing"},
      {{"--find", "x", "--years", "26", "p.html"}, false, "--years: '26' is not a four-digit year from 1900 on"},
      {{"--find", "x", "--years=1899", "p.html"}, false,
       "--years: '1899' is not a four-digit year from 1900 on"},
      {{"--find", "x", "--years=", "p.html"}, false, "--years: '' is not a four-digit year from 1900 on"},
      {{"--find", "x", "--years", "--years", "p.html"}, false, "--years is given twice"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    if (c.with_texts) args.insert(args.end(), texts.begin(), texts.end());
    // In the C locale each byte above 7f is written in octal, which is the form the expected lines
    // use.
    const Outcome o = RunBatch(args, {"LC_ALL=C"});
    EXPECT_EQ(o.exit_code, 2) << c.problem;
    // The usage text follows the problem, so the first line is compared by itself and the start of
    // the usage is looked for separately. Nothing may go to standard output, where a script could
    // take it for a result.
    EXPECT_EQ(o.err.substr(0, o.err.find('\n') + 1), "quillane-batch: " + c.problem + "\n");
    EXPECT_NE(o.err.find("\nUsage: quillane-batch"), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "") << c.problem;
  }
}

// The same options in the forms that are right.
TEST(QuillaneBatch, OptionsInEveryRightForm) {
  TempDir dir;
  WriteFile(dir / "a.html", "X\r\n");
  // The first two are real runs, X to Y and back, with the smallest and the largest group size;
  // the second shortens its options to beginnings that fit one option only. The rest are dry runs.
  // --color stands without a value once, and the argument after it is not taken for one.
  const std::vector<std::vector<std::string>> cases = {
      {"--find=X", "--replace=Y", "--group-size=1", "--flush", "file-system"},
      {"--fin", "Y", "--repl", "X", "--group", "65536", "--flush=each-file", "--progress"},
      {"--dry-run", "--diff", "--color", "--find", "X", "--replace", "Y"},
      {"--dry-run", "--diff", "--color=never", "--find", "X", "--replace", "Y"},
      {"--dry-run", "--json", "--find", "X", "--replace", "Y"},
      {"--scan", dir.path(), "--exclude", "a", "--exclude=b", "--no-def", "--dry-run", "--find", "X",
       "--replace", "Y"},
  };
  for (const auto& args : cases) {
    // The page is added after the options, in the last case together with --scan, so the two kinds
    // of source may be mixed.
    std::vector<std::string> with_page = args;
    with_page.push_back(dir / "a.html");
    const Outcome o = RunBatch(with_page);
    EXPECT_EQ(o.exit_code, 0) << args[0] << ": " << o.err;
  }
  EXPECT_EQ(ReadFile(dir / "a.html"), "X\r\n") << "there and back";
}

// Whatever stops a run, it ends with one line and exit 1, never an abort:
// here a list whose one name never ends, under a small address space.
TEST(QuillaneBatch, AnUnexpectedFailureIsOneLineAndExitOne) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers need a large address space";
#endif
  // tr turns the endless zero bytes into endless letters, so the first line of the list has no end
  // and the name grows until memory runs out. The limit, 400,000 KiB or about 390 MiB, is set in a
  // subshell and so holds for the batch and not for tr. When the batch ends, tr fails to write to
  // the pipe and ends too.
  const auto o = testing::RunProcess(
      {"/bin/sh", "-c",
       "tr '\\0' a </dev/zero | (ulimit -v 400000 && exec \"$0\" --files-from - --find X --replace Y)",
       QUILLANE_BATCH});
  EXPECT_EQ(o.exit_code, 1) << o.signal;
  EXPECT_EQ(o.err, "quillane-batch: out of memory\n");
}

// The long options a text names, as --name; "\-" is roff's minus.
std::set<std::string> LongOptionsIn(std::string text) {
  // Takes out the backslash of each \- and keeps the minus, so \-\-find becomes --find. Each turn
  // removes one such pair, so the loop comes to an end.
  for (std::size_t at; (at = text.find("\\-")) != std::string::npos;) text.erase(at, 1);
  std::set<std::string> options;
  // A name begins and ends with a letter, so a dash that follows an option in the text is not
  // taken into it. The set keeps one of each, however often a text names an option.
  const std::regex option("--[a-z][a-z-]*[a-z]");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
    options.insert(it->str());
  return options;
}

TEST(QuillaneBatch, HelpManualPageAndCompletionNameTheSameOptions) {
  const std::set<std::string> help = LongOptionsIn(RunBatch({"--help"}).out);
  // The fixed count keeps three empty sets from passing as equal. A new option has to be added to
  // the help, the manual page and the completion, and counted here.
  EXPECT_EQ(help.size(), 24u);
  EXPECT_EQ(LongOptionsIn(ReadFile(SOURCE_DIR "/doc/quillane-batch.1")), help);
  EXPECT_EQ(LongOptionsIn(ReadFile(SOURCE_DIR "/cli/quillane-batch.bash")), help);
}

TEST(QuillaneBatch, HelpAndVersion) {
  const Outcome help = RunBatch({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  // Help that was asked for goes to standard output with exit 0; after a wrong command line the
  // usage goes to standard error with exit 2.
  EXPECT_EQ(help.out.rfind("Usage: quillane-batch --find TEXT (--replace TEXT | --years[=YEAR])", 0), 0u);
  const Outcome version = RunBatch({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out.rfind("quillane-batch ", 0), 0u);
}

}  // namespace
}  // namespace quillane

namespace quillane {
namespace {

// --every-form and --keep-line-ends reach both the dry run and the run,
// and the dry run says each page's encoding and forms.
TEST(QuillaneBatch, EveryFormAndKeepLineEnds) {
  TempDir dir;
  const std::string latin = dir / "latin.html", named = dir / "named.html";
  // This page has the sign as the single byte a9 and says so in its charset, while the next has it
  // as two kinds of reference. The text to find is given once, in UTF-8, and has to be found in
  // all three forms.
  WriteFile(latin, "<meta charset=\"iso-8859-1\">\n<p>\xa9 2002 Acme</p>\n");
  WriteFile(named, "<p>&copy; 2002 Acme</p>\n<p>&#xA9; 2002 Acme</p>");
  const std::vector<std::string> texts = {"--every-form", "--keep-line-ends", "--find",
                                          "\xc2\xa9 2002 Acme", "--replace", "\xc2\xa9 2003 Acme"};
  std::vector<std::string> dry = {"--dry-run"};
  dry.insert(dry.end(), texts.begin(), texts.end());
  dry.insert(dry.end(), {latin, named});
  const Outcome said = RunBatch(dry);
  EXPECT_EQ(said.exit_code, 0) << said.err;
  // The label iso-8859-1 is reported as windows-1252, which is how browsers read it. In the second
  // page the named and the hexadecimal reference count as one each, which makes the 2
  // replacements.
  EXPECT_EQ(said.out,
            latin + ": 1 replacement (pass one 1, pass two 0), 0 line ends changed; windows-1252: "
                    "1 in the encoding, 0 named, 0 decimal, 0 hexadecimal\n" +
                named + ": 2 replacements (pass one 2, pass two 0), 0 line ends changed; UTF-8: "
                        "0 in the encoding, 1 named, 0 decimal, 1 hexadecimal\n");
  std::vector<std::string> json = dry;
  json.insert(json.begin(), "--json");
  EXPECT_NE(RunBatch(json).out.find("\"encoding\":\"UTF-8\",\"forms\":{\"encoding\":0,\"named\":1,"
                                    "\"decimal\":0,\"hex\":1}"),
            std::string::npos);
  std::vector<std::string> run = texts;
  run.insert(run.end(), {latin, named});
  EXPECT_EQ(RunBatch(run).exit_code, 0);
  // Each notice keeps the form it had, the byte a9, &copy; or &#xA9;, and only the year differs.
  // The LF line ends stay, and the last line of the second page, which has no end, is not given
  // one.
  EXPECT_EQ(ReadFile(latin), "<meta charset=\"iso-8859-1\">\n<p>\xa9 2003 Acme</p>\n");
  EXPECT_EQ(ReadFile(named), "<p>&copy; 2003 Acme</p>\n<p>&#xA9; 2003 Acme</p>");
}

// References without their semicolon are read as browsers read them, by
// the dry run, the run and the year mode alike, and written back so; the
// bytes outside the matches stay. Without --every-form they are not
// matched.
TEST(QuillaneBatch, EveryFormReadsReferencesWithoutTheirSemicolon) {
  TempDir dir;
  const std::string page = dir / "a.html";
  // The last line is the one that must not match: without a semicolon a reference takes in all the
  // digits that follow, so &#1690 is character 1690 and not &#169 with a 0 after it.
  const std::string before =
      "<p>&copy 2002 Acme</p>\r\n<p>&#169 2002 Acme</p>\r\n<p>&#xA9 2002 Acme</p>\r\n"
      "<p>&#1690 2002 Acme</p>\r\n";
  WriteFile(page, before);
  const std::vector<std::string> texts = {"--find", "\xc2\xa9 2002 Acme", "--replace", "\xc2\xa9 2003 Acme"};
  std::vector<std::string> dry = {"--dry-run", "--diff", "--color=never", "--every-form"};
  dry.insert(dry.end(), texts.begin(), texts.end());
  dry.push_back(page);
  const Outcome said = RunBatch(dry);
  EXPECT_EQ(said.exit_code, 0) << said.err;
  // The hunk covers three lines of the four, as the one with &#1690 does not change. The CR LF at
  // the end of each line is written out as \r\n, so a change to a line end could be seen.
  EXPECT_EQ(said.out, "--- " + page + "\n+++ " + page +
                          "\n@@ -1,3 +1,3 @@\n"
                          "-<p>&copy 2002 Acme</p>\\r\\n\n-<p>&#169 2002 Acme</p>\\r\\n\n"
                          "-<p>&#xA9 2002 Acme</p>\\r\\n\n"
                          "+<p>&copy 2003 Acme</p>\\r\\n\n+<p>&#169 2003 Acme</p>\\r\\n\n"
                          "+<p>&#xA9 2003 Acme</p>\\r\\n\n");
  std::vector<std::string> plain = texts;
  plain.push_back(page);
  // Without --every-form the run succeeds but matches none of the references, and as the line ends
  // are CR LF already, the page stays the same to the byte.
  EXPECT_EQ(RunBatch(plain).exit_code, 0);
  EXPECT_EQ(ReadFile(page), before);
  std::vector<std::string> every = plain;
  every.insert(every.begin(), "--every-form");
  EXPECT_EQ(RunBatch(every).exit_code, 0);
  EXPECT_EQ(ReadFile(page),
            "<p>&copy 2003 Acme</p>\r\n<p>&#169 2003 Acme</p>\r\n<p>&#xA9 2003 Acme</p>\r\n"
            "<p>&#1690 2002 Acme</p>\r\n");

  // In the first line &#8211 is an en dash without its semicolon, so 2011 to 2019 is a range, and
  // its end is moved to 2026. In the second the digits of the year run on from the reference,
  // which becomes number 1692011, above the last Unicode character, 1114111. There is then no year
  // to bring up to date, and the line stays.
  WriteFile(page, "<p>Copyright &#169 2011&#8211 2019 Acme</p>\r\n<p>Copyright&#xa0&#1692011</p>\r\n");
  EXPECT_EQ(RunBatch({"--years", "2026", "--every-form", "--find", "Copyright", page}).exit_code, 0);
  EXPECT_EQ(ReadFile(page),
            "<p>Copyright &#169 2011&#8211 2026 Acme</p>\r\n<p>Copyright&#xa0&#1692011</p>\r\n");
}

// A site of mixed notices brought up to a year in one run, the dry run
// saying the same first; a second run changes nothing.
TEST(QuillaneBatch, YearsBringEveryNoticeUpToTheYear) {
  TempDir dir;
  // Each page with what it should become. The end of a range is moved and its dash kept as it was
  // written, a single year becomes a range, in a list only the last range is moved, and "present"
  // is no year the program can compare, so that notice is left alone.
  const std::vector<std::pair<std::string, std::string>> pages = {
      {"Copyright 2000-2022 Acme\r\n", "Copyright 2000-2026 Acme\r\n"},
      {"<p>Copyright &copy; 2003&ndash;2019 Acme</p>\n", "<p>Copyright &copy; 2003&ndash;2026 Acme</p>\n"},
      {"<p>Copyright \xc2\xa9 2011 Acme\n", "<p>Copyright \xc2\xa9 2011-2026 Acme\n"},
      {"Copyright 2004, 2008-2021 Acme", "Copyright 2004, 2008-2026 Acme"},
      {"Copyright 2002-present Acme\n", "Copyright 2002-present Acme\n"},
  };
  std::vector<std::string> args = {"--years", "2026", "--every-form", "--keep-line-ends", "--find",
                                   "Copyright"};
  for (std::size_t i = 0; i < pages.size(); ++i) {
    WriteFile(dir / (std::to_string(i) + ".html"), pages[i].first);
    args.push_back(dir / (std::to_string(i) + ".html"));
  }
  std::vector<std::string> dry = args;
  dry.insert(dry.begin(), {"--dry-run", "--json"});
  const Outcome said = RunBatch(dry);
  EXPECT_EQ(said.exit_code, 0) << said.err;
  // The four pages with a year that could be moved count as updated, and the one with "present" as
  // not understood, though the run still ends with exit 0.
  EXPECT_NE(said.out.find("\"years\":2026,\"notices\":{\"updated\":4,\"current\":0,\"future\":0,"
                          "\"not_understood\":1}}"),
            std::string::npos)
      << said.out;
  EXPECT_NE(said.out.find("{\"verdict\":\"not_understood\",\"before\":\"Copyright 2002-present\","),
            std::string::npos)
      << said.out;
  std::vector<std::string> report = args;
  report.insert(report.begin(), "--report");
  const Outcome done = RunBatch(report);
  EXPECT_EQ(done.exit_code, 0) << done.err;
  EXPECT_NE(done.out.find(dir / "0.html" + ": 1 notice updated, 0 already current, 0 in the future, "
                          "0 not understood, 0 line ends changed; UTF-8: 2 in the encoding, 0 named, 0 "
                          "decimal, 0 hexadecimal: Copyright 2000-2022 -> Copyright 2000-2026\n"),
            std::string::npos)
      << done.out;
  // The total is counted in notices, and the one that was not understood is in it, so the user
  // learns that a page needs a look by hand.
  EXPECT_NE(done.out.find("\n4 pages rewritten, 1 unchanged, 4 notices updated, 0 already current, 0 in "
                          "the future, 1 not understood\n"),
            std::string::npos)
      << done.out;
  for (std::size_t i = 0; i < pages.size(); ++i)
    EXPECT_EQ(ReadFile(dir / (std::to_string(i) + ".html")), pages[i].second) << i;
  // The same command again: the four notices now end in 2026 and count as current, so no page is
  // rewritten. A single year that was made into a range must not grow a second time.
  const Outcome again = RunBatch(report);
  EXPECT_NE(again.out.find("\n0 pages rewritten, 5 unchanged, 0 notices updated, 4 already current"),
            std::string::npos)
      << again.out;
  for (std::size_t i = 0; i < pages.size(); ++i)
    EXPECT_EQ(ReadFile(dir / (std::to_string(i) + ".html")), pages[i].second) << i;
}

// --years alone is this year; its value follows '=', or is the next
// argument when that is all digits; a page named so comes after --.
TEST(QuillaneBatch, TheYearsValue) {
  TempDir dir;
  const std::string page = "Copyright 2011 A\r\n";
  const std::string this_year = std::to_string(ThisYear());
  struct Case {
    std::vector<std::string> args;
    std::string year;
  };
  // In the last case 2032 is a page. Without the -- before it, its digits would make it the value
  // of --years, and no page would be left.
  const std::vector<Case> cases = {
      {{"--years", "a.html"}, this_year},
      {{"--years=2030", "a.html"}, "2030"},
      {{"--years", "2031", "a.html"}, "2031"},
      {{"--years", "--", "2032"}, this_year},
  };
  for (const Case& c : cases) {
    // Both pages are written back for each case, so every run starts from the single year 2011.
    WriteFile(dir / "a.html", page);
    WriteFile(dir / "2032", page);
    // In the pages' folder, so that a page is named as a year would be.
    std::vector<std::string> args = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", dir.path(),
                                     QUILLANE_BATCH, "--find", "Copyright"};
    // The script takes the folder as $0 and runs all that follows it, the program first, as "$@",
    // which passes each argument on unchanged.
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome o = testing::RunProcess(args);
    EXPECT_EQ(o.exit_code, 0) << c.args[0] << ": " << o.err;
    // The last argument is the page in every case, so it tells which of the two files to read.
    const std::string written = c.args.back() == "2032" ? "2032" : "a.html";
    EXPECT_EQ(ReadFile(dir / written), "Copyright 2011-" + c.year + " A\r\n") << c.args[0];
  }
}

}  // namespace
}  // namespace quillane
