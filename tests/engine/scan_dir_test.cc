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

TEST(MaskMatches, WildcardsIgnoringCaseAndSeveralPatterns) {
  struct Case {
    std::string mask, name;
    bool matches;
  };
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

TEST(ScanDir, EntersEverySubdirectoryButNoLinkAndListsRegularFilesInOrder) {
  testing::TempDir dir;
  const std::string root = dir.path();
  for (const char* folder : {"b", "b/deep", "A.html", "empty"})
    ASSERT_EQ(::mkdir((root + "/" + folder).c_str(), 0755), 0);
  for (const char* file : {"c.html", "B.html", "b/x.html", "b/deep/y.html", "A.html/z.html", "n.txt"})
    testing::WriteFile(root + "/" + file, "");
  ASSERT_EQ(::symlink(root.c_str(), (root + "/loop").c_str()), 0);
  ASSERT_EQ(::symlink("c.html", (root + "/link.html").c_str()), 0);
  ASSERT_EQ(::mkfifo((root + "/fifo.html").c_str(), 0644), 0);

  std::vector<std::string> found;
  int looked_at = 0;
  ScanDir(root + "/", "*.html", [&](const std::string& path) { found.push_back(path); },
          [&] { ++looked_at; });
  const std::vector<std::string> expected = {
      root + "/A.html/z.html", root + "/b/deep/y.html", root + "/b/x.html", root + "/B.html",
      root + "/c.html"};
  EXPECT_EQ(found, expected);
  EXPECT_EQ(looked_at, 13);
}

TEST(ScanDir, ReportsAMissingDirectory) {
  testing::TempDir dir;
  try {
    ScanDir(dir / "gone", "*", [](const std::string&) {});
    ADD_FAILURE() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_STREQ(e.what(), "File not found");
  }
}

}  // namespace
}  // namespace quillane
