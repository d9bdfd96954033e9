// Masks, and the order and reach of a directory scan.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/sys/io_error.h"
#include "engine/sys/scan_dir.h"
#include "tests/support.h"

namespace quillane {
namespace {

// A name has to match one pattern from start to end, so "*.htm" refuses index.html and "*.html"
// refuses index.html.bak, and ? stands for exactly one character.
TEST(MaskMatches, WildcardsIgnoringCaseAndSeveralPatterns) {
  struct Case {
    std::string mask, name;
    bool matches;
  };
  // Three rows are easy to break. An empty mask takes everything, yet the empty piece after the
  // semicolon in "*.html;" matches nothing, or a.css would pass. Spaces around a pattern are
  // dropped, as in " *.css ". And "*.*" takes README, although the name has no dot.
  const std::vector<Case> cases = {
      {"*.html", "index.html", true},   {"*.html", "INDEX.HTML", true},
      {"*.html", "index.htm", false},   {"*.html", "index.html.bak", false},
      {"*.htm", "index.html", false},   {"?.css", "a.css", true},
      {"?.css", "ab.css", false},       {"*.html;*.htm", "a.htm", true},
      {"*.html; *.css ", "a.css", true}, {"*.html;", "a.css", false},
      {"", "anything", true},           {"*.*", "README", true},
      {"*", ".hidden", true},           {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbY", false},         {"page.html", "Page.HTML", true},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskMatches(c.mask, c.name), c.matches) << c.mask << " " << c.name;
}

// Builds a tree in which the mask alone would give wrong answers, then compares the whole list, so
// both a stray entry and a changed order fail.
TEST(ScanDir, EntersEverySubdirectoryButNoLinkAndListsRegularFilesInOrder) {
  testing::TempDir dir;
  const std::string root = dir.path();
  // Parents come before children, since mkdir makes one level only. The folder A.html matches the
  // mask itself but must be entered and not listed, while b does not match and must be entered all
  // the same.
  for (const char* folder : {"b", "b/deep", "A.html", "empty"})
    ASSERT_EQ(::mkdir((root + "/" + folder).c_str(), 0755), 0);
  for (const char* file : {"c.html", "B.html", "b/x.html", "b/deep/y.html", "A.html/z.html", "n.txt"})
    testing::WriteFile(root + "/" + file, "");
  // The link points back at the scanned folder, so a scan that followed it would find the same
  // files again below loop/.
  ASSERT_EQ(::symlink(root.c_str(), (root + "/loop").c_str()), 0);
  ASSERT_EQ(::symlink("c.html", (root + "/link.html").c_str()), 0);
  // link.html and fifo.html both fit the mask; they are absent from the expected list because
  // neither is a regular file.
  ASSERT_EQ(::mkfifo((root + "/fifo.html").c_str(), 0644), 0);

  std::vector<std::string> found;
  int looked_at = 0;
  // The root is given with a trailing slash, and the expected paths still have a single slash
  // after it.
  ScanDir(root + "/", "*.html", {},
          {.found = [&](const std::string& path) { found.push_back(path); },
           .before_each_entry = [&] { ++looked_at; }});
  // Order ignores case and a folder's files come at the folder's own place: A.html, b, B.html,
  // c.html. By plain byte values B.html would come before b.
  const std::vector<std::string> expected = {
      root + "/A.html/z.html", root + "/b/deep/y.html", root + "/b/x.html", root + "/B.html",
      root + "/c.html"};
  EXPECT_EQ(found, expected);
  // The callback runs for entries of every kind, matching or not: 4 folders, 6 files, 2 links and
  // the fifo make 13. The root itself is not counted.
  EXPECT_EQ(looked_at, 13);
}

TEST(ScanDir, ReportsAMissingDirectory) {
  testing::TempDir dir;
  try {
    ScanDir(dir / "gone", "*", {}, {.found = [](const std::string&) {}});
    // Without this line a scan that returned normally would let the test pass.
    ADD_FAILURE() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_STREQ(e.what(), "File not found");
  }
}

// root: .git/x.html, a.html, docs/n.html, docs/old/o.html, docs/old.html,
// Node_Modules/m.html, old/p.html, sub/.svn/s.html, sub/keep.html
std::vector<std::string> ScanWithExcludes(const std::string& root, const std::vector<std::string>& patterns,
                                          std::vector<std::string>* excluded = nullptr) {
  ScanExcludes excludes;
  for (const std::string& pattern : patterns) excludes.Add(pattern);
  std::vector<std::string> found;
  ScanDir(root, "*.html", excludes,
          {.found = [&](const std::string& path) { found.push_back(path.substr(root.size() + 1)); },
           .excluded =
               [&](const std::string& path) {
                 if (excluded != nullptr) excluded->push_back(path.substr(root.size() + 1));
               }});
  return found;
}

TEST(ScanDir, LeavesOutWhatTheExcludesNameByNameOrByPath) {
  testing::TempDir dir;
  const std::string root = dir.path();
  for (const char* folder : {".git", "docs", "docs/old", "Node_Modules", "old", "sub", "sub/.svn"})
    ASSERT_EQ(::mkdir((root + "/" + folder).c_str(), 0755), 0);
  for (const char* file : {".git/x.html", "a.html", "docs/n.html", "docs/old/o.html", "docs/old.html",
                           "Node_Modules/m.html", "old/p.html", "sub/.svn/s.html", "sub/keep.html"})
    testing::WriteFile(root + "/" + file, "");
  using Files = std::vector<std::string>;
  const Files all = {".git/x.html", "a.html", "docs/n.html", "docs/old/o.html", "docs/old.html",
                     "Node_Modules/m.html", "old/p.html", "sub/.svn/s.html", "sub/keep.html"};
  // The patterns are added one by one to the same excludes; found is what remains, in scan order.
  struct Case {
    std::vector<std::string> patterns;
    Files found;
  };
  const std::vector<Case> cases = {
      {{}, all},
      {{"", " ; "}, all},
      {{kDefaultExcludes},
       {"a.html", "docs/n.html", "docs/old/o.html", "docs/old.html", "old/p.html", "sub/keep.html"}},
      // A name pattern leaves out files and folders at any depth.
      {{"old"}, {".git/x.html", "a.html", "docs/n.html", "docs/old.html", "Node_Modules/m.html",
                 "sub/.svn/s.html", "sub/keep.html"}},
      {{"old*"}, {".git/x.html", "a.html", "docs/n.html", "Node_Modules/m.html", "sub/.svn/s.html",
                  "sub/keep.html"}},
      // A path only where it stands below the scanned folder.
      {{"docs/old"}, {".git/x.html", "a.html", "docs/n.html", "docs/old.html", "Node_Modules/m.html",
                      "old/p.html", "sub/.svn/s.html", "sub/keep.html"}},
      {{"./DOCS/old/"}, {".git/x.html", "a.html", "docs/n.html", "docs/old.html", "Node_Modules/m.html",
                         "old/p.html", "sub/.svn/s.html", "sub/keep.html"}},
      {{"/old"}, {".git/x.html", "a.html", "docs/n.html", "docs/old/o.html", "docs/old.html",
                  "Node_Modules/m.html", "sub/.svn/s.html", "sub/keep.html"}},
      {{"*/*.html"}, {"a.html", "docs/old/o.html", "sub/.svn/s.html"}},
      {{"sub", "docs;old", kDefaultExcludes}, {"a.html"}},
  };
  for (const Case& c : cases) {
    Files found = ScanWithExcludes(root, c.patterns);
    EXPECT_EQ(found, c.found) << ::testing::PrintToString(c.patterns);
  }
  Files excluded;
  ScanWithExcludes(root, {kDefaultExcludes, "docs/old"}, &excluded);
  // An excluded folder is reported itself, in scan order, and nothing inside it is, so docs/old
  // appears without docs/old/o.html.
  EXPECT_EQ(excluded, (Files{".git", "docs/old", "Node_Modules", "sub/.svn"})) << "each folder once";
}

}  // namespace
}  // namespace quillane
