// The power-cut file system itself: what each outcome of a cut keeps of
// new files, renames, hard links, truncations, removals, new folders and
// syncfs; the cut failing its call and every call after it; an image
// loaded again on the same mount, with the same inode numbers.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "tests/powercut/power_cut_fs.h"
#include "tests/support.h"

namespace quillane::powercut {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
using Files = std::map<std::string, std::string>;

// A backing folder with "page" (also named "alias", a hard link) and
// "keep", mounted.
class PowerCutFsTest : public ::testing::Test {
 protected:
  // The link is made before the mount, so the tree loaded from the backing folder starts with one
  // file under two names. When the mount is unavailable the test is skipped, and its body does not
  // run on a null or unmounted file system.
  void SetUp() override {
    WriteFile(backing_ / "page", "old\n");
    ASSERT_EQ(::link((backing_ / "page").c_str(), (backing_ / "alias").c_str()), 0);
    WriteFile(backing_ / "keep", "keep\n");
    fs_ = std::make_unique<PowerCutFs>(backing_.path());
    if (!fs_->unavailable().empty()) GTEST_SKIP() << "no power-cut file system: " << fs_->unavailable();
  }
  std::string In(const std::string& name) const { return *fs_ / name; }

  // Declared before fs_ because members are destroyed in reverse order: the unmount writes the
  // tree into this folder, which must still exist then.
  TempDir backing_;
  std::unique_ptr<PowerCutFs> fs_;
};

// What FilesOf gives for the untouched tree. The two names of the hard link appear as two entries
// with the same bytes.
const Files kBefore = {{"alias", "old\n"}, {"keep", "keep\n"}, {"page", "old\n"}};

// Returns a copy of `files` with `changes` applied: the value "<gone>" removes a name, any other
// value sets its bytes, so no test file can hold that text. A folder is an entry whose name ends
// in a slash, with empty bytes, as "j/".
Files With(Files files, const Files& changes) {
  for (const auto& [name, bytes] : changes) {
    if (bytes == "<gone>")
      files.erase(name);
    else
      files[name] = bytes;
  }
  return files;
}

// A failure is recorded but does not stop the test, so the caller goes on with -1 and its own
// calls then fail too.
int Open(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  EXPECT_GE(fd, 0) << path << ": " << std::strerror(errno);
  return fd;
}
// O_EXCL makes this fail on a name already there. `flush` covers the file's data only; the new
// name stays unflushed until Flush is called on its folder.
void WriteNew(const std::string& path, const std::string& bytes, bool flush) {
  const int fd = Open(path, O_WRONLY | O_CREAT | O_EXCL);
  EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  if (flush) {
    EXPECT_EQ(::fsync(fd), 0);
  }
  ::close(fd);
}
// Read-only, so that it can open a folder as well as a file: fsync on a folder is what puts its
// name changes on the disk.
void Flush(const std::string& path) {
  const int fd = Open(path, O_RDONLY);
  EXPECT_EQ(::fsync(fd), 0) << path;
  ::close(fd);
}

struct Case {
  const char* what;
  std::function<void(const PowerCutFsTest&, const std::string& root)> act;
  // The order matters: the test puts these four in an array and indexes it with the numeric value
  // of the Outcome.
  Files strict, names_kept, data_kept, both_kept;
};

class Outcomes : public PowerCutFsTest, public ::testing::WithParamInterface<Case> {};

// The act runs once and the four images are taken from that one state, with no Load in between, so
// each Take has to leave the tree as it was.
TEST_P(Outcomes, KeepWhatWasFlushedOrDone) {
  const Case& c = GetParam();
  c.act(*this, fs_->mount_point());
  const Files expected[] = {c.strict, c.names_kept, c.data_kept, c.both_kept};
  for (const Outcome outcome : kOutcomes)
    EXPECT_EQ(FilesOf(fs_->Take(outcome)), expected[static_cast<int>(outcome)])
        << c.what << ", " << OutcomeName(outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, Outcomes,
    ::testing::Values(
        Case{"a new file, its folder flushed, not its data",
             [](const auto&, const std::string& root) {
               // The folder's flush keeps the name but not the bytes, so the strict outcome has
               // "new" with a length of 0.
               WriteNew(root + "/new", "data", false);
               Flush(root);
             },
             With(kBefore, {{"new", ""}}), With(kBefore, {{"new", ""}}), With(kBefore, {{"new", "data"}}),
             With(kBefore, {{"new", "data"}})},
        Case{"a new file flushed, not its folder",
             [](const auto&, const std::string& root) { WriteNew(root + "/new", "data", true); }, kBefore,
             With(kBefore, {{"new", "data"}}), kBefore, With(kBefore, {{"new", "data"}})},
        Case{"an unflushed file renamed over a page, as sed -i does",
             [](const auto&, const std::string& root) {
               // The rename moves only the name "page"; "alias" still leads to the old file, so it
               // stays "old\n" in all four outcomes, even where "page" comes out empty.
               WriteNew(root + "/tmp", "new\n", false);
               EXPECT_EQ(::rename((root + "/tmp").c_str(), (root + "/page").c_str()), 0);
             },
             kBefore, With(kBefore, {{"page", ""}}), kBefore, With(kBefore, {{"page", "new\n"}})},
        Case{"a flushed file renamed over a page, its folder flushed",
             [](const auto&, const std::string& root) {
               // Data first, then the rename, then the folder: with that order nothing is left
               // unflushed and the four outcomes agree.
               WriteNew(root + "/tmp", "new\n", true);
               EXPECT_EQ(::rename((root + "/tmp").c_str(), (root + "/page").c_str()), 0);
               Flush(root);
             },
             With(kBefore, {{"page", "new\n"}}), With(kBefore, {{"page", "new\n"}}),
             With(kBefore, {{"page", "new\n"}}), With(kBefore, {{"page", "new\n"}})},
        Case{"a write through one of two hard links, flushed",
             [](const auto&, const std::string& root) {
               // Both names lead to one file, so three bytes written at offset 0 through "alias"
               // turn "old\n" into "NEW\n" under "page" as well.
               const int fd = Open(root + "/alias", O_WRONLY);
               EXPECT_EQ(::pwrite(fd, "NEW", 3, 0), 3);
               EXPECT_EQ(::fdatasync(fd), 0);
               ::close(fd);
             },
             With(kBefore, {{"page", "NEW\n"}, {"alias", "NEW\n"}}),
             With(kBefore, {{"page", "NEW\n"}, {"alias", "NEW\n"}}),
             With(kBefore, {{"page", "NEW\n"}, {"alias", "NEW\n"}}),
             With(kBefore, {{"page", "NEW\n"}, {"alias", "NEW\n"}})},
        Case{"a file cut short, not flushed",
             [](const auto&, const std::string& root) {
               const int fd = Open(root + "/page", O_WRONLY);
               // A new length counts as data, not as a name change: it is lost when only names are
               // kept, and seen under both links when data is kept.
               EXPECT_EQ(::ftruncate(fd, 1), 0);
               ::close(fd);
             },
             kBefore, kBefore, With(kBefore, {{"page", "o"}, {"alias", "o"}}),
             With(kBefore, {{"page", "o"}, {"alias", "o"}})},
        Case{"a removal, its folder not flushed",
             [](const auto&, const std::string& root) { EXPECT_EQ(::unlink((root + "/keep").c_str()), 0); },
             kBefore, With(kBefore, {{"keep", "<gone>"}}), kBefore, With(kBefore, {{"keep", "<gone>"}})},
        Case{"a new folder flushed with its file, not its parent",
             [](const auto&, const std::string& root) {
               EXPECT_EQ(::mkdir((root + "/j").c_str(), 0700), 0);
               WriteNew(root + "/j/f", "x", true);
               // This flush keeps the name "f" within "j", but the name "j" belongs to the root,
               // which is not flushed; without it the whole folder is lost, flushed file included.
               Flush(root + "/j");
             },
             kBefore, With(kBefore, {{"j/", ""}, {"j/f", "x"}}), kBefore,
             With(kBefore, {{"j/", ""}, {"j/f", "x"}})},
        Case{"syncfs, through the preloaded shim",
             [](const auto&, const std::string& root) {
               WriteNew(root + "/new", "data", false);
               EXPECT_EQ(::unlink((root + "/keep").c_str()), 0);
               // Neither the data nor the removal was flushed on its own. The path only picks the
               // file system, so the removal of "keep" becomes durable too.
               const auto sync = testing::RunProcess({"/bin/sync", "-f", root + "/new"}, {"LD_PRELOAD=" SYNCFS_SHIM});
               EXPECT_EQ(sync.exit_code, 0) << sync.err;
             },
             With(kBefore, {{"new", "data"}, {"keep", "<gone>"}}), With(kBefore, {{"new", "data"}, {"keep", "<gone>"}}),
             With(kBefore, {{"new", "data"}, {"keep", "<gone>"}}),
             With(kBefore, {{"new", "data"}, {"keep", "<gone>"}})}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(PowerCutFsTest, TheCutFailsItsCallAndEveryCallAfterIt) {
  // The create is call 1, the write of "a" call 2, and the write of "b" call 3, the cut.
  fs_->CutAt(3);
  const int fd = Open(In("new"), O_WRONLY | O_CREAT | O_EXCL);
  EXPECT_EQ(::write(fd, "a", 1), 1);
  EXPECT_FALSE(fs_->cut());
  EXPECT_EQ(::write(fd, "b", 1), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_TRUE(fs_->cut());
  struct stat st;
  // stat is not a counted call, yet it fails after the cut as well.
  EXPECT_EQ(::stat(In("keep").c_str(), &st), -1);
  EXPECT_EQ(errno, EIO);
  ::close(fd);
  // The call that was cut is listed; the stat after it is not.
  EXPECT_EQ(fs_->calls(), (std::vector<std::string>{"create new", "write new", "write new"}));
  // The failed write left no trace: "a" without "b".
  EXPECT_EQ(FilesOf(fs_->Take(Outcome::kBothKept)), With(kBefore, {{"new", "a"}}));
  EXPECT_EQ(FilesOf(fs_->Take(Outcome::kStrict)), kBefore);
}

TEST_F(PowerCutFsTest, ALoadedImageIsServedWithItsInodeNumbersAndWrittenToTheBacking) {
  struct stat before, after;
  ASSERT_EQ(::stat(In("page").c_str(), &before), 0);
  WriteNew(In("new"), "data", false);
  // The next counted call, the unlink, is the cut, so "keep" must survive it.
  fs_->CutAt(1);
  EXPECT_EQ(::unlink(In("keep").c_str()), -1);
  // This outcome drops unflushed names, so "new" is gone although its data counts as kept.
  fs_->Load(fs_->Take(Outcome::kDataKept));
  EXPECT_FALSE(fs_->cut());
  ASSERT_EQ(::stat(In("page").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_dev, before.st_dev);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(testing::Names(fs_->mount_point()), (std::vector<std::string>{"alias", "keep", "page"}));
  EXPECT_EQ(ReadFile(In("keep")), "keep\n");
  EXPECT_EQ(testing::Names(backing_.path()), (std::vector<std::string>{"alias", "keep", "page"}));
  struct stat page, alias;
  ASSERT_EQ(::stat((backing_ / "page").c_str(), &page), 0);
  ASSERT_EQ(::stat((backing_ / "alias").c_str(), &alias), 0);
  // The rewritten backing folder holds one file with two names again, not two copies.
  EXPECT_EQ(page.st_ino, alias.st_ino);
  // The file system answers again, and counts afresh.
  WriteNew(In("later"), "x", true);
  // The list starts empty after Load, and its paths are relative to the mount point.
  EXPECT_EQ(fs_->calls(), (std::vector<std::string>{"create later", "write later", "fsync later"}));
}

TEST_F(PowerCutFsTest, UnmountingWritesTheTreeToTheBacking) {
  WriteNew(In("new"), "data", false);
  // Runs the destructor, which must finish writing before the backing folder is read. Unflushed
  // data is written too, as no cut came.
  fs_.reset();
  EXPECT_EQ(ReadFile(backing_ / "new"), "data");
  EXPECT_EQ(ReadFile(backing_ / "page"), "old\n");
}

}  // namespace
}  // namespace quillane::powercut
