// The run journal and undo: every page not changed since the run gets its
// original back byte for byte, in place; every other page is listed.

#include "engine/journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/io_error.h"
#include "engine/replace_batch.h"
#include "engine/undo.h"
#include "tests/support.h"

namespace quillane {
namespace {

using testing::Mode;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

class JournalTest : public ::testing::Test {
 protected:
  std::string Page(const std::string& name, const std::string& bytes) {
    WriteFile(dir_ / name, bytes);
    return dir_ / name;
  }

  // Runs a batch with a journal; returns the failure's message, if any.
  std::string RunJournaled(const std::vector<std::string>& paths, const std::string& find,
                           const std::string& notice) {
    std::vector<FileListEntry> entries;
    for (const std::string& path : paths) entries.push_back({path, true});
    Journal journal(journal_);
    std::string failure;
    try {
      RunReplaceBatch(VectorFileList(entries), find, notice, {.journal = &journal});
    } catch (const EInOutError& e) {
      failure = e.what();
    }
    journal.Close();
    return failure;
  }

  // "path: restored" or "path: why" for each page, as the undo lists them.
  std::vector<std::string> Undo() {
    std::vector<std::string> lines;
    for (const UndonePage& r : UndoRun(journal_).pages)
      lines.push_back(std::filesystem::path(r.path).filename().string() + ": " + ReasonText(r.reason));
    return lines;
  }

  TempDir dir_;
  TempDir journals_;
  std::string journal_ = journals_ / "run";
};

TEST_F(JournalTest, UndoGivesEveryPageItsOriginalBack) {
  std::string big;
  while (big.size() < 700 * 1024) big += "<p>(c) 2002 Acme</p>\nlone\r";
  const std::string a = Page("a.html", "(c) 2002\r\n"), b = Page("b.html", big);
  struct stat before;
  ASSERT_EQ(::stat(b.c_str(), &before), 0);
  EXPECT_EQ(RunJournaled({a, b, a}, "(c) 2002", "(c) 2002-2003"), "");
  EXPECT_NE(ReadFile(a), "(c) 2002\r\n");
  EXPECT_EQ(Undo(), (std::vector<std::string>{"a.html: restored", "b.html: restored",
                                              "a.html: restored"}));
  EXPECT_EQ(ReadFile(a), "(c) 2002\r\n") << "the same page twice comes back to its original";
  EXPECT_TRUE(testing::SameBytes(big, ReadFile(b)));
  struct stat after;
  ASSERT_EQ(::stat(b.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_THROW(UndoRun(journal_), EInOutError) << "a run is undone once";
}

TEST_F(JournalTest, PagesChangedSinceOrGoneAreLeftAloneAndListed) {
  const std::string edited = Page("edited.html", "X\r\n"), deleted = Page("deleted.html", "X\r\n");
  const std::string replaced = Page("replaced.html", "X\r\n"), kept = Page("kept.html", "X\r\n");
  EXPECT_EQ(RunJournaled({edited, deleted, replaced, kept}, "X", "Y"), "");
  WriteFile(edited, "Y\r\nmy own edit\r\n");
  std::filesystem::remove(deleted);
  WriteFile(dir_ / "other", "Y\r\n");
  std::filesystem::rename(dir_ / "other", replaced);
  EXPECT_EQ(Undo(), (std::vector<std::string>{"kept.html: restored",
                                              "replaced.html: replaced by another file since the run",
                                              "deleted.html: missing",
                                              "edited.html: changed since the run"}));
  EXPECT_EQ(ReadFile(edited), "Y\r\nmy own edit\r\n");
  EXPECT_EQ(ReadFile(replaced), "Y\r\n");
  EXPECT_EQ(ReadFile(kept), "X\r\n");
}

TEST_F(JournalTest, ARunThatFailedPartWayIsUndoneAsFarAsItWent) {
  const std::string a = Page("a.html", "X\r\n"), c = Page("c.html", "X\r\n");
  EXPECT_EQ(RunJournaled({a, dir_ / "missing.html", c}, "X", "Y"), "File not found");
  EXPECT_EQ(Undo(), std::vector<std::string>{"a.html: restored"});
  EXPECT_EQ(ReadFile(a), "X\r\n");
  EXPECT_EQ(ReadFile(c), "X\r\n");
}

TEST_F(JournalTest, LinksAreFollowedAndKept) {
  const std::string page = Page("page.html", "X\r\n");
  ASSERT_EQ(::link(page.c_str(), (dir_ / "hard.html").c_str()), 0);
  ASSERT_EQ(::symlink("page.html", (dir_ / "soft.html").c_str()), 0);
  EXPECT_EQ(RunJournaled({dir_ / "soft.html"}, "X", "Y"), "");
  EXPECT_EQ(ReadFile(dir_ / "hard.html"), "Y\r\n");
  EXPECT_EQ(Undo(), std::vector<std::string>{"soft.html: restored"});
  EXPECT_EQ(ReadFile(dir_ / "hard.html"), "X\r\n");
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "soft.html"));
}

TEST_F(JournalTest, TheJournalIsPrivateAndKeepsOneRun) {
  const std::string page = Page("page.html", "X\r\n");
  const mode_t old_mask = ::umask(0);
  EXPECT_EQ(RunJournaled({page}, "X", "Y"), "");
  ::umask(old_mask);
  EXPECT_EQ(Mode(journal_), 0700u);
  for (const auto& file : std::filesystem::directory_iterator(journal_))
    EXPECT_EQ(Mode(file.path()), 0600u) << file.path();
  EXPECT_EQ(ReadFile(journal_ + "/1.page"), "X\r\n");
  EXPECT_TRUE(ReadFile(journal_ + "/journal").starts_with("quillane-journal 2\npage 1 "));
  try {
    Journal again(journal_);
    ADD_FAILURE() << "a second run's journal went into the first's folder";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.host_errno(), EEXIST);
  }
}

}  // namespace
}  // namespace quillane
