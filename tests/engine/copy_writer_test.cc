// The journal's writer of held copies: each copy at its own offset, whatever
// the order of the offsets, in the file once it is waited for; a failing
// write fails its copy and every copy after it.

#include <fcntl.h>

#include <gtest/gtest.h>

#include <string>

#include "engine/journal/copy_writer.h"
#include "engine/sys/io_error.h"
#include "tests/support.h"

namespace quillane {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

FileHandle Open(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  EXPECT_GE(fd, 0) << path;
  return FileHandle(fd, path);
}

TEST(CopyWriter, WritesEachCopyAtItsOffsetByTheTimeItIsWaitedFor) {
  TempDir dir;
  FileHandle file = Open(dir / "copies", O_RDWR | O_CREAT);
  CopyWriter writer(file.Borrow(), WritebackPacer(4));
  const CopyWriter::Ticket first = writer.Hand("second", 5);
  writer.Hand("", 11);
  const CopyWriter::Ticket last = writer.Hand("first", 0);
  writer.Wait(last);
  EXPECT_EQ(ReadFile(dir / "copies"), "firstsecond");
  writer.Wait(first);
}

TEST(CopyWriter, AFailingWriteFailsItsCopyAndEveryCopyAfterIt) {
  TempDir dir;
  WriteFile(dir / "copies", "");
  FileHandle file = Open(dir / "copies", O_RDONLY);
  CopyWriter writer(file.Borrow(), WritebackPacer());
  const CopyWriter::Ticket failing = writer.Hand("copy", 0);
  const CopyWriter::Ticket after = writer.Hand("next", 4);
  EXPECT_THROW(writer.Wait(after), EInOutError);
  EXPECT_THROW(writer.Wait(failing), EInOutError);
  EXPECT_EQ(ReadFile(dir / "copies"), "");
}

}  // namespace
}  // namespace quillane
