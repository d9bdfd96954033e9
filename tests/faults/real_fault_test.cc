// Faults that a user's machine really produces: a full disk, no inodes
// left, a read-only file system, an immutable page, a page that is a running
// program. Each needs root (mounts, file attributes) and is skipped, saying
// why, where the machine does not allow it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/journal/journal.h"
#include "engine/run/replace_batch.h"
#include "engine/sys/io_error.h"
#include "tests/engine/batch_runs.h"
#include "tests/support.h"

namespace quillane {
namespace {

using testing::Exists;
using testing::ReadFile;
using testing::RunFailing;
using testing::TempDir;
using testing::WriteFile;

// Something mounted for the length of a test.
class Mount {
 public:
  Mount(const std::string& target, const char* source, const char* type, unsigned long flags,
        const char* options)
      : target_(target) {
    ::mkdir(target.c_str(), 0755);
    ok_ = ::mount(source, target.c_str(), type, flags, options) == 0;
    error_ = errno;
  }
  ~Mount() {
    if (ok_) ::umount2(target_.c_str(), MNT_DETACH);
  }
  bool ok() const { return ok_; }
  std::string why() const { return "cannot mount here: " + std::string(std::strerror(error_)); }
  bool Remount(unsigned long flags) {
    return ::mount(nullptr, target_.c_str(), nullptr, MS_REMOUNT | flags, nullptr) == 0;
  }

 private:
  std::string target_;
  bool ok_;
  int error_;
};

std::string Lines(const char* line, std::size_t bytes) {
  std::string text;
  while (text.size() < bytes) text += line;
  return text;
}

TEST(RealFaults, FullDisk) {
  TempDir dir;
  Mount disk(dir / "disk", "tmpfs", "tmpfs", 0, "size=1m");
  if (!disk.ok()) GTEST_SKIP() << disk.why();
  const std::string page = dir / "disk/page.html";

  // The scratch copy does not fit: the page stays, the scratch copy goes.
  const std::string big = Lines("X\r\n", 600 * 1024);
  WriteFile(page, big);
  EXPECT_EQ(RunFailing({{page, true}}, "X", "Y"), "I/O error 28");
  EXPECT_TRUE(testing::SameBytes(big, ReadFile(page)));
  EXPECT_FALSE(Exists(page + ".bak"));

  // Rewriting in place needs no room beyond the page and its scratch copy.
  const std::string fits = Lines("X\r\n", 450 * 1024);
  WriteFile(page, fits);
  EXPECT_EQ(RunFailing({{page, true}}, "X", "Y"), "no failure");
  EXPECT_TRUE(testing::SameBytes(Lines("Y\r\n", fits.size()), ReadFile(page)));

  // The page grows in the second pass past what is left: the complete
  // scratch copy stays, the page holds what was written.
  const std::string grows = Lines("X\r\n", 300 * 1024);
  WriteFile(page, grows);
  WriteFile(dir / "disk/filler", std::string(200 * 1024, 'f'));
  EXPECT_EQ(RunFailing({{page, true}}, "X", "XX"), "I/O error 28");
  EXPECT_TRUE(testing::SameBytes(Lines("XX\r\n", grows.size() / 3 * 4), ReadFile(page + ".bak")));
  const std::string written = ReadFile(page);
  EXPECT_TRUE(testing::SameBytes(Lines("XXX\r\n", grows.size() / 3 * 5).substr(0, written.size()),
                                 written));
}

// The journal's copy of a page does not fit its small disk: the batch stops
// at that page before touching it, and leaves no scratch copy.
TEST(RealFaults, FullJournalDiskStopsTheBatchBeforeThePage) {
  TempDir dir;
  Mount disk(dir / "journal-disk", "tmpfs", "tmpfs", 0, "size=64k");
  if (!disk.ok()) GTEST_SKIP() << disk.why();
  const std::string small = dir / "small.html", big = dir / "big.html", after = dir / "after.html";
  WriteFile(small, "X\r\n");
  const std::string big_text = Lines("X\r\n", 300 * 1024);
  WriteFile(big, big_text);
  WriteFile(after, "X\r\n");
  std::string message;
  {
    Journal journal(dir / "journal-disk/run");
    try {
      RunReplaceBatch(VectorFileList({{small, true}, {big, true}, {after, true}}), "X", "Y",
                      {.journal = &journal});
    } catch (const EInOutError& e) {
      message = e.what();
    }
    EXPECT_EQ(journal.pages(), 1u);
  }
  EXPECT_EQ(message, "I/O error 28");
  EXPECT_EQ(ReadFile(small), "Y\r\n");
  EXPECT_TRUE(testing::SameBytes(big_text, ReadFile(big))) << "the page is untouched";
  EXPECT_EQ(ReadFile(after), "X\r\n");
  EXPECT_FALSE(Exists(big + ".bak"));
}

TEST(RealFaults, NoInodesLeft) {
  TempDir dir;
  Mount disk(dir / "disk", "tmpfs", "tmpfs", 0, "size=1m,nr_inodes=16");
  if (!disk.ok()) GTEST_SKIP() << disk.why();
  const std::string page = dir / "disk/page.html";
  WriteFile(page, "X\r\n");
  for (int i = 0;; ++i) {
    const int fd = ::open((dir / ("disk/f" + std::to_string(i))).c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd < 0) break;
    ::close(fd);
  }
  EXPECT_EQ(RunFailing({{page, true}}, "X", "Y"), "I/O error 28");
  EXPECT_EQ(ReadFile(page), "X\r\n");
}

TEST(RealFaults, ReadOnlyFileSystem) {
  TempDir dir;
  ::mkdir((dir / "site").c_str(), 0755);
  WriteFile(dir / "site/page.html", "X\r\n");
  Mount view(dir / "view", (dir / "site").c_str(), nullptr, MS_BIND, nullptr);
  if (!view.ok()) GTEST_SKIP() << view.why();
  ASSERT_TRUE(view.Remount(MS_BIND | MS_RDONLY));
  EXPECT_EQ(RunFailing({{dir / "view/page.html", true}}, "X", "Y"), "File access denied");
  EXPECT_EQ(ReadFile(dir / "site/page.html"), "X\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "site"), {}), 1);
}

TEST(RealFaults, ImmutablePage) {
  TempDir dir;
  const std::string page = dir / "page.html";
  WriteFile(page, "X\r\n");
  const int fd = ::open(page.c_str(), O_RDONLY);
  int flags = 0;
  const bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                   (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  if (!set) {
    ::close(fd);
    GTEST_SKIP() << "cannot make a file immutable here: " << std::strerror(errno);
  }
  const std::string report = RunFailing({{page, true}}, "X", "Y");
  flags &= ~FS_IMMUTABLE_FL;
  ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
  ::close(fd);
  EXPECT_EQ(report, "File access denied");
  EXPECT_EQ(ReadFile(page), "X\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
      << "refused before anything was made";
}

TEST(RealFaults, PageThatIsARunningProgram) {
  TempDir dir;
  const std::string page = dir / "page.html";
  std::filesystem::copy_file("/bin/sleep", page);
  ::chmod(page.c_str(), 0755);
  const std::string original = ReadFile(page);
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl(page.c_str(), "sleep", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::usleep(200 * 1000);
  const std::string report = RunFailing({{page, true}}, "never there", "");
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  if (report == "no failure") GTEST_SKIP() << "this kernel lets a running program be written";
  EXPECT_EQ(report, "I/O error 26");
  EXPECT_TRUE(testing::SameBytes(original, ReadFile(page)));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
}  // namespace quillane
