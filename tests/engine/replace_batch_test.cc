// The replace batch over real files in a temporary directory: what it
// rewrites, what it leaves alone, and what is on disk after each failure.

#include "engine/run/replace_batch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/sys/io_buffer.h"
#include "engine/sys/io_error.h"
#include "engine/sys/posix_file.h"
#include "tests/engine/batch_runs.h"
#include "tests/support.h"

namespace quillane {
namespace {

using testing::Exists;
using testing::Mode;
using testing::Names;
using testing::ReadFile;
using testing::RunBatch;
using testing::RunFailing;
using testing::RunUnprivileged;
using testing::TempDir;
using testing::WriteFile;

// The fixture gives each test its own temporary directory, since gtest builds a new fixture object
// for every test. Many tests compare the full list of names in that directory with what they put
// there, so a helper that left an extra file in it would break them.
class ReplaceBatchTest : public ::testing::Test {
 protected:
  // Writes the page and returns its full path, ready for a list entry. Calling it again with the
  // same name starts that page afresh, which the table of cases below relies on.
  std::string Page(const std::string& name, const std::string& bytes) {
    WriteFile(dir_ / name, bytes);
    return dir_ / name;
  }
  TempDir dir_;
};

// Each pass replaces the first occurrence in a line, so two passes replace at most two: "X X X"
// becomes "Y X X", then "Y Y X". The second pass reads what the first produced, so a notice that
// holds the find text nests: "X" becomes "aXb", then "aaXbb". A lone LF does not end a line here;
// a lone CR or the end of the page does, and is written as CR LF. An empty page has no line and
// gains nothing.
TEST_F(ReplaceBatchTest, ReplacesInBothPassesAndDeletesTheScratchCopy) {
  struct Case {
    std::string name, in, find, notice, out;
  };
  // The match lies 307,200 bytes into a single line, with as many bytes after it, so a line has to
  // survive being handled in pieces.
  const std::string far(300 * 1024, 'x');
  const std::vector<Case> cases = {
      {"one occurrence", "(c) 2002 Acme\r\n", "2002", "2003", "(c) 2003 Acme\r\n"},
      {"three occurrences: two replaced", "X X X\r\n", "X", "Y", "Y Y X\r\n"},
      {"notice holding the find text", "X\r\n", "X", "aXb", "aaXbb\r\n"},
      {"empty find text: only line ends change", "a\nb\rc", "", "N", "a\nb\r\nc\r\n"},
      {"empty notice deletes", "a-X-X-X\r\n", "X", "", "a---X\r\n"},
      {"first per line", "X X\rX\r\n", "X", "Y", "Y Y\r\nY\r\n"},
      {"far into a long line", far + "2002" + far, "2002", "2003", far + "2003" + far + "\r\n"},
      {"empty file", "", "X", "Y", ""},
  };
  for (const auto& c : cases) {
    const std::string page = Page("page.html", c.in);
    RunBatch({{page, true}}, c.find, c.notice);
    EXPECT_TRUE(testing::SameBytes(c.out, ReadFile(page))) << c.name;
    // The cases share one directory, so a scratch copy left by any of them shows here as a second
    // name.
    EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"page.html"}) << c.name;
  }
}

TEST_F(ReplaceBatchTest, VisitsCheckedEntriesInOrderAndSkipsUncheckedOnes) {
  const std::string a = Page("a.html", "X\n");
  const std::string b = Page("b.htm", "X\n");
  RunBatch({{a, true}, {b, false}, {a, true}}, "X", "Y");
  // The page has no CR, so it is one line, and the first pass writes "Y" and the old LF, then adds
  // CR LF at the end. From then on the line ends in CR LF and holds no "X", so later passes leave
  // it as it is.
  EXPECT_EQ(ReadFile(a), "Y\n\r\n") << "the same path twice goes through twice";
  EXPECT_EQ(ReadFile(b), "X\n") << "an unchecked file is not touched";
}

// Pages in groups that share their flushes end as one page at a time ends
// them: a page met again in a group (by name, or through a hard link) is
// read as its first visit left it.
TEST_F(ReplaceBatchTest, GroupsEndAsOnePageAtATime) {
  // A second directory lets both runs start from the same bytes and the same links; the run with
  // one page to a group is the yardstick for the other.
  TempDir one_at_a_time;
  // The list meets a.html three times, twice by name and once through its hard link, and b.html
  // twice while checked. Its unchecked entry must not count as a visit.
  const auto make = [](const TempDir& dir) {
    WriteFile(dir / "a.html", "X\r\n");
    WriteFile(dir / "b.html", "X X X\r\nlone X\r");
    ::link((dir / "a.html").c_str(), (dir / "hard.html").c_str());
    return std::vector<FileListEntry>{{dir / "a.html", true}, {dir / "b.html", true},
                                      {dir / "a.html", true}, {dir / "hard.html", true},
                                      {dir / "b.html", false}, {dir / "b.html", true}};
  };
  // 256 is far above the number of entries, so the group size itself never splits this list.
  RunReplaceBatch(VectorFileList(make(dir_)), "X", "XY", {.group_pages = 256});
  RunReplaceBatch(VectorFileList(make(one_at_a_time)), "X", "XY", {.group_pages = 1});
  for (const char* name : {"a.html", "b.html", "hard.html"})
    EXPECT_EQ(ReadFile(dir_ / name), ReadFile(one_at_a_time / name)) << name;
  // Three visits of two passes each make six replacements, and each turns the first "X" into "XY":
  // one "X" followed by six "Y".
  EXPECT_EQ(ReadFile(dir_ / "a.html"), "XYYYYYY\r\n") << "three visits";
  EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{"a.html", "b.html", "hard.html"}));
}

TEST_F(ReplaceBatchTest, APageFailingInTheMiddleOfAGroup) {
  std::vector<FileListEntry> entries;
  for (const char* name : {"1.html", "2.html", "4.html", "5.html"}) entries.push_back({Page(name, "X\r\n"), true});
  // 3.html is listed but never created, and going in at index 2 it has two good pages before it
  // and two after it.
  entries.insert(entries.begin() + 2, {dir_ / "3.html", true});
  std::vector<std::string> done, failed;
  try {
    RunReplaceBatch(VectorFileList(entries), "X", "Y",
                    {.page_rewritten = [&](const PageOutcome& o) { done.push_back(o.path); },
                     .page_failed = [&](const PageOutcome& o) { failed.push_back(o.path); }});
    ADD_FAILURE() << "no failure";
  } catch (const EInOutError& e) {
    EXPECT_STREQ(e.what(), "File not found");
  }
  // Pages ahead of the failure are finished and reported in list order, although they were listed
  // with a page that fails. The failing page is reported through its callback as well as by the
  // exception.
  EXPECT_EQ(done, (std::vector<std::string>{dir_ / "1.html", dir_ / "2.html"}));
  EXPECT_EQ(failed, std::vector<std::string>{dir_ / "3.html"});
  EXPECT_EQ(ReadFile(dir_ / "2.html"), "Y\r\n");
  EXPECT_EQ(ReadFile(dir_ / "4.html"), "X\r\n");
  EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{"1.html", "2.html", "4.html", "5.html"}));
}

// A page met again ends its group; when that group then fails at an earlier
// page, the earlier page is the failure, said once.
TEST_F(ReplaceBatchTest, AGroupEndedByARepeatedPageFailsAtItsOwnPage) {
  const std::string a = Page("a.html", "X\r\n"), b = Page("b.html", "X\r\n");
  int asked = 0;
  std::vector<std::string> failed;
  try {
    RunReplaceBatch(VectorFileList({{a, true}, {b, true}, {b, true}}), "X", "Y",
                    {.page_failed = [&](const PageOutcome& o) { failed.push_back(o.path); },
                     // Asked before each page, then before each rewrite: a
                     // goes away just before its own.
                     .cancelled = [&] {
                       // The first three questions come before a, b and the repeated b. The fourth
                       // comes before the rewrite of a, so a has already been accepted into the
                       // group when it disappears.
                       if (++asked == 4) std::filesystem::remove(a);
                       return false;
                     }});
    ADD_FAILURE() << "no failure";
  } catch (const EInOutError& e) {
    EXPECT_STREQ(e.what(), "File not found");
    // The exception must name a, not b, although it was meeting b again that ended the group.
    EXPECT_EQ(e.path(), a);
  }
  EXPECT_EQ(failed, std::vector<std::string>{a});
  EXPECT_EQ(ReadFile(b), "X\r\n") << "a page after the failure is untouched";
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"b.html"});
}

// Cancel: the pages whose rewrite had begun are finished, every other page
// is left untouched with nothing beside it.
TEST_F(ReplaceBatchTest, CancelLeavesEveryPageNewOrUntouched) {
  // The batch asks before each of the five pages, and again before each
  // page's rewrite.
  for (int cancel_at = 0; cancel_at < 10; ++cancel_at) {
    TempDir dir;
    std::vector<FileListEntry> entries;
    for (int i = 0; i < 5; ++i) {
      WriteFile(dir / (std::to_string(i) + ".html"), "X\r\n");
      entries.push_back({dir / (std::to_string(i) + ".html"), true});
    }
    // The callback says no cancel_at times and yes from then on. Five pages with two questions
    // each make ten questions, so the values 0 to 9 put the cancel at each of them in turn, the
    // very last included.
    int asked = 0;
    std::size_t started = 0;
    EXPECT_THROW(RunReplaceBatch(VectorFileList(entries), "X", "Y",
                                 {.cancelled = [&] { return asked++ >= cancel_at; },
                                  .page_started = [&](const PageOutcome&) { ++started; },
                                  .group_pages = 3}),
                 EAbort)
        << cancel_at;
    std::size_t rewritten = 0;
    for (const FileListEntry& e : entries) {
      const std::string now = ReadFile(e.path);
      EXPECT_TRUE(now == "X\r\n" || now == "Y\r\n") << cancel_at;
      rewritten += now == "Y\r\n";
    }
    // A page counts as started once its rewrite begins. Equal counts mean that no started page was
    // left with its old text and no other page was changed.
    EXPECT_EQ(rewritten, started) << cancel_at;
    EXPECT_EQ(Names(dir.path()).size(), 5u) << cancel_at << ": something left beside the pages";
  }
}

TEST_F(ReplaceBatchTest, EmptyListBeepsAndAborts) {
  int beeps = 0;
  const auto beep = [&] { ++beeps; };
  // An empty list ends in EAbort, after exactly one beep.
  EXPECT_THROW(RunReplaceBatch(VectorFileList({}), "X", "Y", {.question_beep = beep}), EAbort);
  EXPECT_EQ(beeps, 1);
  const std::string a = Page("a.html", "X\n");
  // A list with entries of which none is checked is not an empty list: the run ends normally, and
  // the count stays at the 1 from the call above.
  EXPECT_NO_THROW(RunReplaceBatch(VectorFileList({{a, false}}), "X", "Y", {.question_beep = beep}));
  EXPECT_EQ(beeps, 1) << "a list with no checked entry gives no beep";
  EXPECT_EQ(ReadFile(a), "X\n");
}

TEST_F(ReplaceBatchTest, StopsAtTheFirstFailureLeavingLaterFilesUntouched) {
  const std::string before = Page("before.html", "X\r\n");
  const std::string after = Page("after.html", "X\r\n");
  // The missing page stands between two good ones, so one run shows both sides: the page before it
  // is complete, the one after it never begun.
  EXPECT_EQ(RunFailing({{before, true}, {dir_ / "gone.html", true}, {after, true}}, "X", "Y"),
            "File not found");
  EXPECT_EQ(ReadFile(before), "Y\r\n");
  EXPECT_EQ(ReadFile(after), "X\r\n");
  EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{"after.html", "before.html"}));
}

TEST_F(ReplaceBatchTest, RefusesWhatIsNotARegularFileAndBadPaths) {
  ASSERT_EQ(::mkdir((dir_ / "folder.html").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo((dir_ / "pipe.html").c_str(), 0644), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = dir_ / "socket.html";
  // The address was zeroed and one byte is held back, so the name stays terminated. A path too
  // long for sun_path would be cut short, and the socket would then stand at another name than
  // socket_path; the temporary directory's path has to stay short enough.
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::symlink("nowhere.html", (dir_ / "dangling.html").c_str()), 0);
  ASSERT_EQ(::symlink("loop-b.html", (dir_ / "loop-a.html").c_str()), 0);
  ASSERT_EQ(::symlink("loop-a.html", (dir_ / "loop-b.html").c_str()), 0);
  // Opening a pipe for reading can block until a writer comes, and /dev/zero never ends, so these
  // must be refused by their kind and not by trying to read them. A missing page and a missing
  // folder give different messages. On Linux 40 is ELOOP, from the two links that point at each
  // other, and 36 is ENAMETOOLONG, from the 5000-byte name.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {dir_ / "folder.html", "File access denied"},
      {dir_ / "pipe.html", "File access denied"},
      {socket_path, "File access denied"},
      {"/dev/zero", "File access denied"},
      {dir_ / "dangling.html", "File not found"},
      {dir_ / "loop-a.html", "I/O error 40"},
      {dir_ / std::string(5000, 'a'), "I/O error 36"},
      {"", "Invalid filename"},
      {dir_ / "missing-dir/page.html", "Invalid filename"},
  };
  for (const auto& [path, message] : cases) {
    EXPECT_EQ(RunFailing({{path, true}}, "X", "Y"), message) << path.substr(0, 80);
  }
  ::close(sock);
  // The dangling link's target is not among the names: refusing the page did not create it.
  EXPECT_EQ(Names(dir_.path()),
            (std::vector<std::string>{"dangling.html", "folder.html", "loop-a.html", "loop-b.html",
                                      "pipe.html", "socket.html"}));
}

TEST_F(ReplaceBatchTest, PathsAreBytesNotText) {
  // The name is not valid UTF-8, so any conversion to text on the way would spoil it or fail. In
  // these literals a hex escape runs on for as long as hex digits follow; the space or dot after
  // each one ends it.
  const std::string page = Page("\xff\xfe caf\xe9.html", "\xa9 2002\r\n");
  RunBatch({{page, true}}, "\xa9 2002", "\xa9 2003");
  EXPECT_EQ(ReadFile(page), "\xa9 2003\r\n");
}

TEST_F(ReplaceBatchTest, NeverTouchesAFileThatAlreadyStandsAtTheScratchName) {
  const std::string page = Page("page.html", "X\r\n");
  const std::string own_bak = Page("page.html.bak", "the user's own backup");
  const std::string own_bak1 = Page("page.html.bak.1", "another");
  const std::string target = Page("target.txt", "target");
  const std::string other = Page("other.html", "X\r\n");
  ASSERT_EQ(::symlink(target.c_str(), (other + ".bak").c_str()), 0);
  // This link points at nothing, so a check that follows links would call the name free, and
  // creating a file through it would make "nowhere". The final list of names shows that this did
  // not happen.
  ASSERT_EQ(::symlink("nowhere", (other + ".bak.1").c_str()), 0);

  RunBatch({{page, true}, {other, true}}, "X", "Y");

  EXPECT_EQ(ReadFile(page), "Y\r\n");
  EXPECT_EQ(ReadFile(other), "Y\r\n");
  EXPECT_EQ(ReadFile(own_bak), "the user's own backup");
  EXPECT_EQ(ReadFile(own_bak1), "another");
  EXPECT_EQ(ReadFile(target), "target");
  EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{
                                    "other.html", "other.html.bak", "other.html.bak.1", "page.html",
                                    "page.html.bak", "page.html.bak.1", "target.txt"}));
}

TEST_F(ReplaceBatchTest, RewritesInPlaceKeepingInodeModeLinksAndSymlinks) {
  const std::string page = Page("page.html", "X\r\n");
  ASSERT_EQ(::chmod(page.c_str(), 0640), 0);
  ASSERT_EQ(::link(page.c_str(), (dir_ / "hard.html").c_str()), 0);
  ASSERT_EQ(::symlink("page.html", (dir_ / "soft.html").c_str()), 0);
  struct stat before;
  ASSERT_EQ(::stat(page.c_str(), &before), 0);

  // The batch is given the symbolic link, not the page. Putting a new file in place by renaming
  // would change the inode, cut the hard link off from the new text, or replace the link itself.
  RunBatch({{dir_ / "soft.html", true}}, "X", "Y");

  struct stat after, link;
  ASSERT_EQ(::stat(page.c_str(), &after), 0);
  // lstat looks at the link itself; stat would follow it and report the page.
  ASSERT_EQ(::lstat((dir_ / "soft.html").c_str(), &link), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ(ReadFile(dir_ / "hard.html"), "Y\r\n");
}

TEST_F(ReplaceBatchTest, ReportsASharingViolationWhileAnotherProgramWritesThePage) {
  const std::string page = Page("page.html", "X\r\n");
  const int other = ::open(page.c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  // A flock lock belongs to the open file description, so this one conflicts with the batch's own
  // open even within one process. It lasts until the descriptor is closed, which is why the run
  // comes before the close.
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  EXPECT_EQ(RunFailing({{page, true}}, "X", "Y"), "I/O error 32");
  ::close(other);
  EXPECT_EQ(ReadFile(page), "X\r\n");
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"page.html"});
}

// A file size limit (RLIMIT_FSIZE, like `ulimit -f`) makes writes fail with
// EFBIG part way, as a full disk would.
std::string RunWithFileSizeLimit(rlim_t bytes, const std::function<std::string()>& body) {
  // The limit holds for the whole process, and a lowered hard limit cannot be raised again without
  // privilege, so it is set in a child. SIGXFSZ would end that child by default; ignored, it lets
  // the write return EFBIG instead. Should setting the limit fail, the text returned differs from
  // the expected message and the test fails.
  return testing::RunInChildProcess([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setrlimit failed");
    return body();
  });
}

TEST_F(ReplaceBatchTest, FailedFirstPassRemovesItsIncompleteScratchCopy) {
  // Both pages are written before the limit applies. It is one buffer and this page is three, so
  // the first pass already fails while writing the scratch copy.
  const std::string page = Page("page.html", std::string(3 * kIoBufferSize, 'x'));
  const std::string other = Page("other.html", "X\r\n");
  const std::string report = RunWithFileSizeLimit(kIoBufferSize, [&] {
    return RunFailing({{page, true}, {other, true}}, "X", "Y");
  });
  EXPECT_EQ(report, "I/O error 27");
  EXPECT_TRUE(testing::SameBytes(std::string(3 * kIoBufferSize, 'x'), ReadFile(page)))
      << "the page is untouched";
  EXPECT_EQ(ReadFile(other), "X\r\n");
  EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{"other.html", "page.html"}));
}

TEST_F(ReplaceBatchTest, FailedSecondPassKeepsTheCompleteScratchCopy) {
  // Each line grows by one byte a pass, so only the second pass hits the limit.
  std::string lines;
  while (lines.size() < 3 * kIoBufferSize) lines += "X\r\n";
  // The text is whole three-byte lines, so the division is exact.
  const std::size_t count = lines.size() / 3;
  const std::string page = Page("page.html", lines);
  // The limit lies halfway between the sizes of the two results. With 1000 lines the page has 3000
  // bytes, the scratch copy 4000 and the finished page would have 5000; the limit is 4500.
  const std::string report = RunWithFileSizeLimit(lines.size() + count + count / 2, [&] {
    ::umask(0);
    return RunFailing({{page, true}}, "X", "XX");
  });
  EXPECT_EQ(report, "I/O error 27");
  std::string scratch, replaced;
  for (std::size_t i = 0; i < count; ++i) scratch += "XX\r\n", replaced += "XXX\r\n";
  // Whole-file comparisons without gtest's diff, which is slow on large texts.
  EXPECT_TRUE(testing::SameBytes(scratch, ReadFile(page + ".bak")))
      << "the scratch copy is complete";
  // With the umask at 0 in the child nothing is masked off, so 0600 has to be the mode the copy
  // was given.
  EXPECT_EQ(Mode(page + ".bak"), 0600u) << "the scratch copy is private, whatever the umask";
  const std::string written = ReadFile(page);
  // Longer than the old page but shorter than the finished one: the second pass failed part way,
  // after it had gone past all the old text.
  EXPECT_GT(written.size(), lines.size());
  EXPECT_LT(written.size(), replaced.size());
  EXPECT_TRUE(testing::SameBytes(replaced.substr(0, written.size()), written))
      << "the page holds what was written";
}

// Permission cases run as a user whom permission bits bind; each returns a
// report that is empty when all held.
TEST_F(ReplaceBatchTest, PageTheUserMayNotWriteIsRefusedWithNothingLeft) {
  const std::string dir = dir_.path();
  // The folders and pages are made inside this call so that they belong to the user it runs as,
  // who may then change their modes.
  const std::string report = RunUnprivileged([dir] {
    struct Case {
      std::string what, folder;
      unsigned page_mode, folder_mode;
    };
    // In the third case the page itself may be written, but its folder takes no new file, so there
    // is no place for a scratch copy.
    const std::vector<Case> cases = {{"read-only page", "a", 0444, 0755},
                                     {"private page", "b", 0, 0755},
                                     {"page in a read-only folder", "c", 0644, 0555}};
    std::string r;
    for (const Case& c : cases) {
      const std::string folder = dir + "/" + c.folder;
      const std::string page = folder + "/page.html";
      ::mkdir(folder.c_str(), 0755);
      WriteFile(page, "X\r\nX\n");
      ::chmod(page.c_str(), c.page_mode);
      ::chmod(folder.c_str(), c.folder_mode);
      const std::string message = RunFailing({{page, true}}, "X", "Y");
      if (message != "File access denied") r += c.what + ": " + message + "; ";
      ::chmod(page.c_str(), 0644);
      // The mode is put back to 0644 just before this, since a page of mode 0 could not be read
      // for the comparison. The folder keeps its own mode, and 0555 still allows it to be listed.
      if (ReadFile(page) != "X\r\nX\n") r += c.what + ": page changed; ";
      if (Names(folder) != std::vector<std::string>{"page.html"}) r += c.what + ": file left; ";
    }
    return r;
  });
  EXPECT_EQ(report, "");
}

}  // namespace
}  // namespace quillane
