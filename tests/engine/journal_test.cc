// The run journal and undo: every page not changed since the run gets its
// original back byte for byte, in place; every other page is listed.

#include "engine/journal/journal.h"
#include "engine/text/hex.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/journal/undo.h"
#include "engine/run/replace_batch.h"
#include "engine/sys/io_error.h"
#include "engine/text/content_hash.h"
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

// Pages the run leaves alone unchanged have no entry: the numbering of the
// others has no gap, and their copies are numbered the same.
TEST_F(JournalTest, PagesLeftAloneUnchangedLeaveNoGapInTheJournal) {
  const std::string a = Page("a.html", "nothing\r\n"), b = Page("b.html", "X\r\n");
  const std::string c = Page("c.html", "nothing either\r\n"), d = Page("d.html", "X X\r\n");
  EXPECT_EQ(RunJournaled({a, b, c, d}, "X", "Y"), "");
  EXPECT_EQ(Undo(), (std::vector<std::string>{"d.html: restored", "b.html: restored"}));
  EXPECT_EQ(ReadFile(b), "X\r\n");
  EXPECT_EQ(ReadFile(d), "X X\r\n");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(journal_))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"copies", "journal"}));
}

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
  EXPECT_EQ(ReadFile(journal_ + "/copies"), "X\r\n");
  EXPECT_TRUE(ReadFile(journal_ + "/journal").starts_with("quillane-journal 2\npage 1 "));
  try {
    Journal again(journal_);
    ADD_FAILURE() << "a second run's journal went into the first's folder";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.host_errno(), EEXIST);
  }
}

// A manifest as a run writes it, for the table of damaged ones.
TEST_F(JournalTest, AManifestThatDoesNotParseExactlyIsRefusedNamingItsLine) {
  const std::string page = Page("page.html", "X\r\n");
  EXPECT_EQ(RunJournaled({page}, "X", "Y"), "");
  const std::string manifest = journal_ + "/journal";
  const std::string good = ReadFile(manifest);
  const std::size_t second = good.find('\n') + 1;
  const std::string page_line = good.substr(second, good.find('\n', second) + 1 - second);
  const std::string rest = good.substr(second + page_line.size());
  const auto field = [&](int index, const std::string& to) {
    std::vector<std::string> fields;
    std::istringstream words(page_line);
    for (std::string word; words >> word;) fields.push_back(word);
    fields[static_cast<std::size_t>(index)] = to;
    std::string line;
    for (const std::string& f : fields) line += (line.empty() ? "" : " ") + f;
    return line + "\n";
  };
  const std::string header = "quillane-journal 2\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "line 1"},
      {"quillane-journal 1\n" + page_line + rest, "line 1"},
      {"quillane-journal 2 \n" + page_line + rest, "line 1"},
      {header + field(7, "") + rest, "line 2"},                         // a field missing
      {header + page_line.substr(0, page_line.rfind(' ')) + "\n" + rest, "line 2"},
      {header + field(7, "2fzz") + rest, "line 2"},                     // not hex
      {header + field(7, ToHex("relative/page.html")) + rest, "line 2"},
      {header + field(6, "0123") + rest, "line 2"},                     // a short hash
      {header + field(5, "-1") + rest, "line 2"},
      {header + field(4, "012") + rest, "line 2"},
      {header + field(2, "99999999999999999999999") + rest, "line 2"},  // beyond 64 bits
      {header + field(1, "2") + rest, "line 2"},                        // out of order
      {header + page_line + "committed 1 3 " + std::string(32, 'a') + "\n", "line 3"},  // not started
      {header + page_line + "restored 1\n", "line 3"},
      {header + page_line + "started 2\n", "line 3"},
      {header + page_line + rest + "restored 1\nrestored 1\n", "line 6"},
      {header + page_line + rest + "undone\n", "line 5"},
      {header + page_line + "\n" + rest, "line 3"},
  };
  for (const auto& [text, line] : cases) {
    WriteFile(manifest, text);
    ::chmod(manifest.c_str(), 0600);
    WriteFile(page, "Y\r\n");
    try {
      UndoRun(journal_);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const EInOutError& e) {
      EXPECT_EQ(std::string(e.what()), "Damaged journal: " + line) << text;
    }
    EXPECT_EQ(ReadFile(page), "Y\r\n") << "nothing is written: " << text;
  }
  // The record a run was writing when it stopped is passed over.
  WriteFile(manifest, good + "restored 1");
  EXPECT_EQ(Undo(), std::vector<std::string>{"page.html: restored"});
}

// As OpenSSH refuses a private key that others can read: a journal folder or
// manifest of another user, or one that others may write, is refused before
// anything is written.
TEST_F(JournalTest, AJournalThatIsNotTheUsersOrThatOthersMayWriteIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give files to another user";
  const std::string page = Page("page.html", "X\r\n");
  EXPECT_EQ(RunJournaled({page}, "X", "Y"), "");
  const std::string manifest = journal_ + "/journal", copies = journal_ + "/copies";
  struct Case {
    std::string path, change, message;
  };
  const std::vector<Case> cases = {
      {journal_, "owner", "Belongs to another user"},
      {manifest, "owner", "Belongs to another user"},
      {copies, "owner", "Belongs to another user"},
      {copies, "0620", "Others may write in it"},
      {journal_, "0720", "Others may write in it"},
      {journal_, "0702", "Others may write in it"},
      {manifest, "0620", "Others may write in it"},
      {manifest, "0602", "Others may write in it"}};
  for (const Case& c : cases) {
    if (c.change == "owner")
      ASSERT_EQ(::chown(c.path.c_str(), 65534, 65534), 0);
    else
      ASSERT_EQ(::chmod(c.path.c_str(), static_cast<mode_t>(std::stoul(c.change, nullptr, 8))), 0);
    try {
      UndoRun(journal_);
      ADD_FAILURE() << c.path << " " << c.change << " accepted";
    } catch (const EInOutError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.path << " " << c.change;
      EXPECT_EQ(e.path(), c.path);
    }
    EXPECT_EQ(ReadFile(page), "Y\r\n") << "nothing is written";
    ASSERT_EQ(::chown(c.path.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(c.path.c_str(), c.path == journal_ ? 0700 : 0600), 0);
  }
  EXPECT_EQ(Undo(), std::vector<std::string>{"page.html: restored"});
}

// The journal's copy is checked before a page is written back.
TEST_F(JournalTest, ADamagedCopyInTheJournalIsNeverWrittenBack) {
  const std::string page = Page("page.html", "X original\r\n");
  EXPECT_EQ(RunJournaled({page}, "X", "Y"), "");
  WriteFile(journal_ + "/copies", "Z original\r\n");
  EXPECT_EQ(Undo(), std::vector<std::string>{"page.html: its copy in the journal is damaged"});
  EXPECT_EQ(ReadFile(page), "Y original\r\n");
}

// A new run's journal never changes an existing folder: one that is not
// empty, is another user's, or others may write in, is refused as it is.
TEST_F(JournalTest, ANewJournalRefusesAFolderItMayNotUseAndNeverChangesIt) {
  struct Case {
    std::string setup;
    unsigned mode;
    std::string message;
  };
  std::vector<Case> cases = {{"not empty", 0700, "Is not empty"},
                             {"open", 0770, "Others may write in it"},
                             {"open", 0757, "Others may write in it"},
                             {"open", 01777, "Others may write in it"}};
  if (::geteuid() == 0) cases.push_back({"foreign", 0700, "Belongs to another user"});
  for (const Case& c : cases) {
    const std::string folder = journals_ / ("existing-" + std::to_string(c.mode) + c.setup);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    if (c.setup == "not empty") WriteFile(folder + "/the user's file", "kept\n");
    if (c.setup == "foreign") {
      ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    try {
      Journal journal(folder);
      ADD_FAILURE() << c.setup << " accepted";
    } catch (const EInOutError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.setup;
    }
    struct stat st;
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode) << c.setup << ": the folder's mode changed";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), c.setup == "not empty" ? 1 : 0);
  }
  // An empty folder of the user's, closed to others, is taken as it is.
  const std::string empty = journals_ / "empty";
  ASSERT_EQ(::mkdir(empty.c_str(), 0750), 0);
  ASSERT_EQ(::chmod(empty.c_str(), 0750), 0);
  { Journal journal(empty); }
  EXPECT_EQ(Mode(empty), 0750u);
}

// Paths are kept absolute: an undo from another current folder finds the
// pages a run was given by relative names.
TEST_F(JournalTest, AnUndoFromAnotherFolderFindsPagesGivenByRelativeNames) {
  Page("page.html", "X\r\n");
  ::mkdir((dir_ / "sub").c_str(), 0755);
  Page("sub/other.html", "X\r\n");
  ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  EXPECT_EQ(RunJournaled({"page.html", "sub/../sub/other.html"}, "X", "Y"), "");
  ASSERT_EQ(::chdir("/"), 0);
  EXPECT_EQ(Undo(), (std::vector<std::string>{"other.html: restored", "page.html: restored"}));
  EXPECT_EQ(ReadFile(dir_ / "page.html"), "X\r\n");
  EXPECT_EQ(ReadFile(dir_ / "sub/other.html"), "X\r\n");
}

// An undo that leaves a page it could not reach can be run again, and then
// restores only that page.
TEST_F(JournalTest, AnUndoCanBeRetriedAndRestoresOnlyWhatIsLeft) {
  const std::string a = Page("a.html", "X\r\n"), b = Page("b.html", "X\r\n");
  EXPECT_EQ(RunJournaled({a, b}, "X", "Y"), "");
  std::filesystem::rename(a, dir_ / "away");
  const UndoResult first = UndoRun(journal_);
  EXPECT_FALSE(first.complete());
  EXPECT_EQ(first.left, 1u);
  EXPECT_EQ(ReadFile(b), "X\r\n");
  WriteFile(b, "edited after the undo\r\n");
  std::filesystem::rename(dir_ / "away", a);
  EXPECT_EQ(Undo(), std::vector<std::string>{"a.html: restored"});
  EXPECT_EQ(ReadFile(a), "X\r\n");
  EXPECT_EQ(ReadFile(b), "edited after the undo\r\n") << "a page restored is not restored again";
  EXPECT_THROW(UndoRun(journal_), EInOutError);
}

// An undo of a run that is still going on is refused, as a second batch on
// a page is.
TEST_F(JournalTest, AnUndoWhileTheRunGoesOnIsRefused) {
  Journal running(journal_);
  try {
    UndoRun(journal_);
    ADD_FAILURE() << "an undo ran beside its run";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.number(), kSharingViolation);
  }
}

// A page the journal names but that the run had not begun writing (after a
// kill, or a power failure that lost the line saying it started) is left
// alone; when it differs from its original, undo says so.
TEST_F(JournalTest, APageTheRunHadNotBegunIsLeftAloneAndSaidWhenItDiffers) {
  const std::string page = Page("page.html", "X\r\n");
  EXPECT_EQ(RunJournaled({page}, "X", "Y"), "");
  const std::string manifest = journal_ + "/journal";
  const std::string text = ReadFile(manifest);
  const std::size_t second = text.find('\n') + 1;
  WriteFile(manifest, text.substr(0, text.find('\n', second) + 1));
  ::chmod(manifest.c_str(), 0600);
  EXPECT_EQ(Undo(), std::vector<std::string>{"page.html: changed since the run"});
  EXPECT_EQ(ReadFile(page), "Y\r\n");
  WriteFile(page, "X\r\n");
  EXPECT_THROW(UndoRun(journal_), EInOutError) << "nothing left to do";
}

// The window drives an undo off its thread: it hears of each page and may
// stop it between pages.
TEST_F(JournalTest, AnUndoSaysEachPageAndStopsWhenCancelled) {
  const std::string a = Page("a.html", "X\r\n"), b = Page("b.html", "X\r\n");
  EXPECT_EQ(RunJournaled({a, b}, "X", "Y"), "");
  std::vector<std::string> heard;
  UndoHooks hooks;
  hooks.page_started = [&](std::size_t index, std::size_t count, const std::string& path) {
    heard.push_back(std::to_string(index) + "/" + std::to_string(count) + " " +
                    std::filesystem::path(path).filename().string());
  };
  hooks.cancelled = [&] { return heard.size() == 1; };
  const UndoResult stopped = UndoRun(journal_, hooks);
  EXPECT_TRUE(stopped.cancelled);
  EXPECT_EQ(stopped.left, 1u);
  EXPECT_EQ(heard, std::vector<std::string>{"0/2 b.html"});
  EXPECT_EQ(ReadFile(a), "Y\r\n");
  hooks.cancelled = nullptr;
  EXPECT_TRUE(UndoRun(journal_, hooks).complete());
  EXPECT_EQ(heard, (std::vector<std::string>{"0/2 b.html", "0/1 a.html"}));
  EXPECT_EQ(ReadFile(a), "X\r\n");
}

}  // namespace
}  // namespace quillane
