/*
 * Gives file descriptors an owner, FileHandle, and turns failed system calls into EInOutError with
 * the handle's path. The functions that open a page by path go through OpenRegular, which refuses
 * whatever is not a regular file and records identity and size, and then take the flock their use
 * needs. Reads and writes come in a partial form and in loops built on it. A handle closes its
 * descriptor when it goes, unless it was lent by Borrow; the noexcept variants drop errors for use
 * during cleanup.
 */
#include "engine/sys/posix_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "engine/sys/io_buffer.h"
#include "engine/sys/io_error.h"
#include "engine/sys/system_call.h"

namespace quillane {
namespace {

[[noreturn]] void Fail(int err, const std::string& path) {
  throw EInOutError::FromErrno(err, path);
}

struct stat Stat(const FileHandle& file) {
  struct stat st;
  if (::fstat(file.fd(), &st) != 0) Fail(errno, file.path());
  return st;
}

// Directories, FIFOs, devices and sockets are refused as access denied. A
// socket refuses to open at all (ENXIO); stat tells what stood there.
[[noreturn]] void FailOpen(int err, const std::string& path) {
  struct stat st;
  // A directory opened for writing fails with EISDIR, which alone would read "I/O error 21";
  // finding no regular file there turns it into error 5. ENOENT is left out, so that a missing
  // file keeps its own message.
  if (err != ENOENT && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    throw EInOutError::FromNumber(kAccessDenied, path);
  Fail(err, path);
}

// Never waits: a conflicting lock raises error 32 at once. A flock belongs to the open file, not
// to the handle object, so a borrowed handle shares it and closing the last descriptor releases
// it.
void Lock(const FileHandle& file, int kind) {
  if (RetryOnInterrupt([&] { return ::flock(file.fd(), kind | LOCK_NB); }) == 0) return;
  if (errno == EWOULDBLOCK) throw EInOutError::FromNumber(kSharingViolation, file.path());
  Fail(errno, file.path());
}

// O_NONBLOCK keeps a FIFO without a writer from hanging the open; it has no
// effect on the regular files that pass the check after it.
FileHandle OpenRegular(const std::string& path, int flags, mode_t mode) {
  const int fd = RetryOnInterrupt(
      [&] { return ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode); });
  if (fd < 0) FailOpen(errno, path);
  // Owned before the checks, so that a refusal below also closes the descriptor.
  FileHandle file(fd, path);
  const struct stat st = Stat(file);
  if (!S_ISREG(st.st_mode)) throw EInOutError::FromNumber(kAccessDenied, path);
  file.Opened(IdentityOfStat(st), static_cast<std::uint64_t>(st.st_size));
  return file;
}

}  // namespace

FileIdentity IdentityOfStat(const struct stat& st) {
  // An inode number is unique only within its device, so both are needed to tell two files apart.
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

FileHandle::FileHandle(FileHandle&& other) noexcept
    : fd_(other.fd_),
      path_(std::move(other.path_)),
      folder_(other.folder_),
      lent_(other.lent_),
      identity_known_(other.identity_known_),
      identity_(other.identity_),
      size_hint_(other.size_hint_) {
  // The emptied source must not close the descriptor too: its number may by then belong to another
  // file.
  other.fd_ = -1;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    // A close error is lost here, as in the destructor; code that must know of one calls Close
    // first.
    CloseQuietly();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    folder_ = other.folder_;
    lent_ = other.lent_;
    identity_known_ = other.identity_known_;
    identity_ = other.identity_;
    size_hint_ = other.size_hint_;
    other.fd_ = -1;
  }
  return *this;
}

FileHandle::~FileHandle() { CloseQuietly(); }

// Returns 0 at the end of the file and may return fewer bytes than asked before it, so callers
// loop.
std::size_t FileHandle::ReadSome(char* data, std::size_t size) {
  const ssize_t n = RetryOnInterrupt([&] { return ::read(fd_, data, size); });
  if (n < 0) Fail(errno, path_);
  return static_cast<std::size_t>(n);
}

// Leaves the file position alone, so it can be mixed with ReadSome.
std::size_t FileHandle::ReadAt(char* data, std::size_t size, std::uint64_t offset) const {
  const ssize_t n =
      RetryOnInterrupt([&] { return ::pread(fd_, data, size, static_cast<off_t>(offset)); });
  if (n < 0) Fail(errno, path_);
  return static_cast<std::size_t>(n);
}

std::size_t FileHandle::WriteSome(const char* data, std::size_t size) {
  const ssize_t n = RetryOnInterrupt([&] { return ::write(fd_, data, size); });
  if (n < 0) Fail(errno, path_);
  // A write that moves nothing counts as a failure, or WriteAll would loop for ever. Callers
  // therefore must not pass a size of 0.
  if (n == 0) Fail(EIO, path_);
  return static_cast<std::size_t>(n);
}

std::size_t FileHandle::WriteSomeAt(const char* data, std::size_t size, std::uint64_t offset) {
  const ssize_t n =
      RetryOnInterrupt([&] { return ::pwrite(fd_, data, size, static_cast<off_t>(offset)); });
  if (n < 0) Fail(errno, path_);
  if (n == 0) Fail(EIO, path_);
  return static_cast<std::size_t>(n);
}

void FileHandle::WriteAll(const char* data, std::size_t size) {
  for (std::size_t done = 0; done < size;) done += WriteSome(data + done, size - done);
}

void FileHandle::WriteAllAt(const char* data, std::size_t size, std::uint64_t offset) {
  // If 10 bytes go to offset 100 and the first call writes 4, the next writes 6 at 104. A size of
  // 0 makes no call.
  for (std::size_t done = 0; done < size;) done += WriteSomeAt(data + done, size - done, offset + done);
}

// The file position does not move: after a cut below it, the next WriteSome would leave a gap of
// zeros unless the caller seeks first.
void FileHandle::Truncate(std::uint64_t length) {
  if (RetryOnInterrupt([&] { return ::ftruncate(fd_, static_cast<off_t>(length)); }) != 0)
    Fail(errno, path_);
}

void FileHandle::Rewind() {
  if (::lseek(fd_, 0, SEEK_SET) != 0) Fail(errno, path_);
}

std::uint64_t FileHandle::SeekToEnd() {
  const off_t end = ::lseek(fd_, 0, SEEK_END);
  if (end < 0) Fail(errno, path_);
  return static_cast<std::uint64_t>(end);
}

void FileHandle::SeekTo(std::uint64_t offset) {
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) Fail(errno, path_);
}

void FileHandle::Sync() {
  // A folder gets the full fsync; for file data fdatasync is enough, as it leaves out metadata not
  // needed to read the data back, such as times.
  if (RetryOnInterrupt([&] { return folder_ ? ::fsync(fd_) : ::fdatasync(fd_); }) != 0)
    Fail(errno, path_);
}

// Only starts the writing and promises nothing about what is on the disk; Sync is still needed for
// that. A length of 0 means up to the end of the file.
void FileHandle::StartWriteback(std::uint64_t offset, std::uint64_t length) {
  if (::sync_file_range(fd_, static_cast<off64_t>(offset), static_cast<off64_t>(length),
                        SYNC_FILE_RANGE_WRITE) != 0)
    Fail(errno, path_);
}

void FileHandle::SyncFileSystem() {
  // Flushes the whole file system this file lies on, other programs' data included.
  if (RetryOnInterrupt([&] { return ::syncfs(fd_); }) != 0) Fail(errno, path_);
}

bool FileHandle::SyncFileSystemReachesTheDisk() const {
  struct statfs system {};
  // Any doubt answers false, a failed query as well as an unlisted file system.
  if (RetryOnInterrupt([&] { return ::fstatfs(fd_, &system); }) != 0) return false;
  // Some of these numbers have their top bit set; the cast keeps them comparable where f_type is a
  // signed 32-bit field.
  switch (static_cast<std::uint32_t>(system.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

FileIdentity FileHandle::Identity() const {
  // Asked of the host once and then kept, since an open descriptor's device and inode stay the
  // same.
  if (!identity_known_) {
    identity_ = IdentityOfStat(Stat(*this));
    identity_known_ = true;
  }
  return identity_;
}

void FileHandle::Opened(FileIdentity identity, std::uint64_t size) {
  identity_ = identity;
  identity_known_ = true;
  size_hint_ = size;
}

// Asks the host each time, unlike size_hint_, which keeps the size seen at the open.
std::uint64_t FileHandle::Size() const { return static_cast<std::uint64_t>(Stat(*this).st_size); }

void FileHandle::Close() {
  const int fd = fd_;
  // Cleared before the close, so that an error raised below does not lead the destructor to close
  // the same number again. A second Close on an owning handle raises EBADF.
  fd_ = -1;
  if (lent_) return;
  // Linux releases the descriptor even when close fails, so it is never retried.
  if (::close(fd) != 0 && errno != EINTR) Fail(errno, path_);
}

void FileHandle::CloseQuietly() noexcept {
  if (fd_ >= 0 && !lent_) ::close(fd_);
  fd_ = -1;
}

void FileHandle::TruncateQuietly(std::uint64_t length) noexcept {
  // The result is dropped: a failed cut leaves the file as it was, and the caller is not told.
  if (fd_ >= 0) RetryOnInterrupt([&] { return ::ftruncate(fd_, static_cast<off_t>(length)); });
}

// The loan uses the same descriptor, and so the same file position and lock. It must not outlive
// the owner, whose close leaves the loan with a dead or reused number.
FileHandle FileHandle::Borrow() const {
  FileHandle loan(fd_, path_, folder_);
  loan.lent_ = true;
  loan.identity_known_ = identity_known_;
  loan.identity_ = identity_;
  loan.size_hint_ = size_hint_;
  return loan;
}

FileHandle OpenRegularForReading(const std::string& path) {
  FileHandle file = OpenRegular(path, O_RDONLY, 0);
  Lock(file, LOCK_SH);
  return file;
}

FileHandle OpenRegularForWriting(const std::string& path) {
  // No O_TRUNC: the old content must survive if the lock is refused, so shortening the file is
  // left to the caller once it holds the lock.
  FileHandle file = OpenRegular(path, O_WRONLY | O_CREAT, 0666);
  Lock(file, LOCK_EX);
  return file;
}

// Read and write access both: an exclusive flock on a network file system
// (NFS, SMB) is a write lock there, which needs a descriptor open for writing.
FileHandle OpenForRewrite(const std::string& path, bool lock) {
  // Without O_CREAT a missing file is an error here, not a new empty page.
  FileHandle file = OpenRegular(path, O_RDWR, 0);
  if (lock) Lock(file, LOCK_EX);
  return file;
}

// The user's right to write is asked of the open file itself, so that it
// is the file that was opened, whatever its name names by now.
FileHandle OpenToPreview(const std::string& path) {
  FileHandle file = OpenRegular(path, O_RDONLY, 0);
  if (::faccessat(file.fd(), "", W_OK, AT_EMPTY_PATH | AT_EACCESS) != 0) Fail(errno, path);
  Lock(file, LOCK_SH);
  return file;
}

FileHandle CreateInMemory(const std::string& report_as) {
  // The file has no name in any folder and vanishes with its last descriptor; report_as serves
  // only error messages.
  const int fd = ::memfd_create("quillane", MFD_CLOEXEC);
  if (fd < 0) Fail(errno, report_as);
  return FileHandle(fd, report_as);
}

// Follows symbolic links and describes what the path names now, which can differ from the Identity
// of a handle opened earlier.
FileIdentity IdentityOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) Fail(errno, path);
  return IdentityOfStat(st);
}

FileHandle OpenFolder(const std::string& path) {
  const int fd = RetryOnInterrupt(
      [&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) Fail(errno, path);
  // The last argument marks the handle as a folder, which makes Sync use fsync.
  return FileHandle(fd, path, true);
}

void RefuseUnlessPrivate(const FileHandle& file) {
  const FileOwnership ownership = OwnershipOf(file);
  if (ownership.owner != ::geteuid()) throw EInOutError(0, 0, "Belongs to another user", file.path());
  // 022 is the write bit of group and others: mode 0644 passes, while 0664 leaves 020 and is
  // refused.
  if ((ownership.mode & 022) != 0) throw EInOutError(0, 0, "Others may write in it", file.path());
}

void LockExclusively(const FileHandle& file) { Lock(file, LOCK_EX); }

// Reads from the current position and returns the bytes handed over, fewer than the limit if the
// file ends first. Each view points into one reused block, so take must copy what it wants to
// keep.
std::uint64_t EachBlock(FileHandle& file, std::uint64_t limit,
                        const std::function<void(std::string_view)>& take) {
  IoBuffer block;
  std::uint64_t done = 0;
  // The limit is tested before reading, so no read asks for 0 bytes. With full reads, a limit of
  // 600 KiB goes out as 256, 256 and 88 KiB.
  for (std::size_t n; done < limit &&
                      (n = file.ReadSome(block.data(), std::min<std::uint64_t>(kIoBufferSize, limit - done))) > 0;
       done += n)
    take({block.data(), n});
  return done;
}

// Starts at the current position, so a handle already read or written needs Rewind first to give
// the whole file.
std::string ReadToEnd(FileHandle& file) {
  std::string text;
  EachBlock(file, kToTheEnd, [&](std::string_view bytes) { text.append(bytes); });
  return text;
}

FileOwnership OwnershipOf(const FileHandle& file) {
  const struct stat st = Stat(file);
  // The mask drops the file type and keeps the permission and set-id bits: 0100644 becomes 0644.
  return {static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_mode & 07777)};
}

}  // namespace quillane
