/*
 * Builds errors from a host errno and a path, against a real temporary folder, and checks the
 * number and message each one reports.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "engine/sys/io_error.h"
#include "tests/support.h"

namespace quillane {
namespace {

TEST(EInOutError, MapsHostErrorsOntoTheMessageTable) {
  testing::TempDir dir;
  const std::string file = dir / "page.html";
  testing::WriteFile(file, "x");
  struct Case {
    int err;
    std::string path;
    int number;
    std::string message;
  };
  // ENOENT depends on the path: 2 when only the last name is missing, 3 when its parent is missing
  // or is a plain file. EIO and EACCES both give number 5 but different messages, so the number
  // alone does not settle the text.
  const std::vector<Case> cases = {
      {ENOENT, dir / "missing", 2, "File not found"},
      {ENOENT, dir / "missing-dir/page", 3, "Invalid filename"},
      {ENOENT, file + "/page", 3, "Invalid filename"},
      {ENOTDIR, file + "/page", 3, "Invalid filename"},
      {EMFILE, file, 4, "Too many open files"},
      {ENFILE, file, 4, "Too many open files"},
      {EACCES, file, 5, "File access denied"},
      {EPERM, file, 5, "File access denied"},
      {EROFS, file, 5, "File access denied"},
      {EIO, file, 5, "I/O error 5"},
      {ENOSPC, file, 28, "I/O error 28"},
      {ENAMETOOLONG, file, 36, "I/O error 36"},
  };
  for (const auto& c : cases) {
    const EInOutError e = EInOutError::FromErrno(c.err, c.path);
    EXPECT_EQ(e.number(), c.number) << c.err;
    EXPECT_EQ(e.what(), c.message) << c.err;
  }
  EXPECT_STREQ(EInOutError::FromNumber(kSharingViolation, file).what(), "I/O error 32");
}

}  // namespace
}  // namespace quillane
