/*
 * Opens, locks, reads, writes, links and removes files through Linux system calls, and turns a
 * reported failure's errno into a thrown EInOutError that names the path. The three openers for
 * regular files go through OpenRegular and then Lock, so their callers get a handle whose type is
 * checked and whose lock is held. A new descriptor goes straight into a FileHandle, so an
 * exception in a later step closes it. A private file can be made without a name and given one by
 * LinkNew once it is complete.
 */
#include "engine/posix_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/io_error.h"

namespace quillane {
namespace {

// Repeats a call that a signal broke off. The call must return a signed result, negative on
// failure; any other error comes back with errno still set for the caller.
template <typename Call>
auto RetryOnInterrupt(Call call) {
  for (;;) {
    auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

[[noreturn]] void Fail(int err, const std::string& path) {
  throw EInOutError::FromErrno(err, path);
}

struct stat Stat(const FileHandle& file) {
  struct stat st;
  if (::fstat(file.fd(), &st) != 0) Fail(errno, file.path());
  return st;
}

mode_t FileType(const FileHandle& file) { return Stat(file).st_mode & S_IFMT; }

// Directories, FIFOs, devices and sockets are refused as access denied. A
// socket refuses to open at all (ENXIO); stat tells what stood there.
[[noreturn]] void FailOpen(int err, const std::string& path) {
  struct stat st;
  // The open's errno arrives as err because stat may overwrite it. A folder opened for writing
  // fails with EISDIR, for example, and is reported as access denied.
  if (err != ENOENT && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    throw EInOutError::FromNumber(kAccessDenied, path);
  Fail(err, path);
}

// An flock belongs to the open file, not to the process: a second open of the same file conflicts
// even within this program, while a duplicated descriptor shares the lock.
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
  FileHandle file(fd, path);
  // Asks the descriptor, not the path, so the file checked is the one that will be used even if
  // the name has since moved to another.
  if (FileType(file) != S_IFREG) throw EInOutError::FromNumber(kAccessDenied, path);
  return file;
}

}  // namespace

FileHandle::FileHandle(FileHandle&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)) {
  // Leaves the source empty, or both destructors would close the same descriptor.
  other.fd_ = -1;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  // Without this test a self-assignment would close the descriptor it is meant to keep.
  if (this != &other) {
    CloseQuietly();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

FileHandle::~FileHandle() { CloseQuietly(); }

std::size_t FileHandle::ReadSome(char* data, std::size_t size) {
  const ssize_t n = RetryOnInterrupt([&] { return ::read(fd_, data, size); });
  if (n < 0) Fail(errno, path_);
  return static_cast<std::size_t>(n);
}

std::size_t FileHandle::WriteSome(const char* data, std::size_t size) {
  const ssize_t n = RetryOnInterrupt([&] { return ::write(fd_, data, size); });
  if (n < 0) Fail(errno, path_);
  // WriteAll never asks for zero bytes, so a 0 here means no progress and would keep its loop
  // running forever.
  if (n == 0) Fail(EIO, path_);
  return static_cast<std::size_t>(n);
}

void FileHandle::WriteAll(const char* data, std::size_t size) {
  // A write may take only part: of 10 bytes the first call may write 4, and the next then starts
  // at data + 4 with 6 left.
  for (std::size_t done = 0; done < size;) done += WriteSome(data + done, size - done);
}

void FileHandle::Truncate(std::uint64_t length) {
  if (RetryOnInterrupt([&] { return ::ftruncate(fd_, static_cast<off_t>(length)); }) != 0)
    Fail(errno, path_);
}

void FileHandle::Rewind() {
  if (::lseek(fd_, 0, SEEK_SET) != 0) Fail(errno, path_);
}

void FileHandle::SeekToEnd() {
  if (::lseek(fd_, 0, SEEK_END) < 0) Fail(errno, path_);
}

void FileHandle::Sync() {
  if (RetryOnInterrupt([&] { return ::fdatasync(fd_); }) != 0) Fail(errno, path_);
}

void FileHandle::StartWriteback(std::uint64_t offset, std::uint64_t length) {
  // Starts the writing without waiting for it to finish and covers no metadata, so it does not
  // replace Sync.
  if (::sync_file_range(fd_, static_cast<off64_t>(offset), static_cast<off64_t>(length),
                        SYNC_FILE_RANGE_WRITE) != 0)
    Fail(errno, path_);
}

void FileHandle::SyncFileSystem() {
  if (RetryOnInterrupt([&] { return ::syncfs(fd_); }) != 0) Fail(errno, path_);
}

FileIdentity FileHandle::Identity() const {
  const struct stat st = Stat(*this);
  // An inode number is unique only within its device, so both are needed to tell files apart.
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::uint64_t FileHandle::Size() const { return static_cast<std::uint64_t>(Stat(*this).st_size); }

void FileHandle::Close() {
  const int fd = fd_;
  // Cleared before the close, so that when Fail throws, the destructor does not close the same
  // number again; by then it may belong to another file.
  fd_ = -1;
  // Linux releases the descriptor even when close fails, so it is never retried.
  if (::close(fd) != 0 && errno != EINTR) Fail(errno, path_);
}

void FileHandle::CloseQuietly() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void FileHandle::TruncateQuietly(std::uint64_t length) noexcept {
  if (fd_ >= 0) RetryOnInterrupt([&] { return ::ftruncate(fd_, static_cast<off_t>(length)); });
}

FileHandle FileHandle::Duplicate() const {
  // The copy shares the file position too: a read or Rewind through one handle moves the other.
  const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) Fail(errno, path_);
  return FileHandle(fd, path_);
}

FileHandle OpenRegularForReading(const std::string& path) {
  FileHandle file = OpenRegular(path, O_RDONLY, 0);
  Lock(file, LOCK_SH);
  return file;
}

FileHandle OpenRegularForWriting(const std::string& path) {
  // There is no O_TRUNC because the open comes before the lock: it would empty a file that another
  // program holds.
  FileHandle file = OpenRegular(path, O_WRONLY | O_CREAT, 0666);
  Lock(file, LOCK_EX);
  return file;
}

// Read and write access both: an exclusive flock on a network file system
// (NFS, SMB) is a write lock there, which needs a descriptor open for writing.
FileHandle OpenForRewrite(const std::string& path) {
  FileHandle file = OpenRegular(path, O_RDWR, 0);
  Lock(file, LOCK_EX);
  return file;
}

FileIdentity IdentityOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) Fail(errno, path);
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

void CheckStillAt(const FileHandle& file, const std::string& path) {
  struct stat now;
  if (::stat(path.c_str(), &now) != 0) Fail(errno, path);
  const struct stat mine = Stat(file);
  // While `file` is open its inode number cannot pass to a new file, so an equal pair means the
  // path still leads to it.
  if (now.st_dev != mine.st_dev || now.st_ino != mine.st_ino)
    throw EInOutError::FromNumber(kSharingViolation, path);
}

FileHandle OpenFolder(const std::string& path) {
  const int fd = RetryOnInterrupt(
      [&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) Fail(errno, path);
  return FileHandle(fd, path);
}

namespace {

// The umask may only take bits away; a private file is always 0600.
FileHandle MakePrivate(int fd, const std::string& path) {
  FileHandle file(fd, path);
  if (::fchmod(fd, 0600) != 0) Fail(errno, path);
  return file;
}

}  // namespace

// The file vanishes when its last descriptor closes unless LinkNew has named it. It is made in the
// folder held open; `path` only labels errors. An empty handle tells the caller to use another
// way.
FileHandle CreateUnnamedPrivate(const FileHandle& folder, const std::string& path) {
  const int fd = RetryOnInterrupt(
      [&] { return ::openat(folder.fd(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); });
  if (fd < 0) {
    // No unnamed files on this file system, or in this kernel.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return {};
    Fail(errno, path);
  }
  return MakePrivate(fd, path);
}

FileHandle CreateNewPrivate(const std::string& path) {
  const int fd = RetryOnInterrupt([&] {
    // O_EXCL makes the test for an existing name and the creation one step, so two programs cannot
    // both create the file.
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                  0600);
  });
  if (fd < 0) {
    if (errno == EEXIST) return {};
    Fail(errno, path);
  }
  try {
    return MakePrivate(fd, path);
  } catch (...) {
    // This call created the name, so removing it takes away nobody else's file.
    RemoveQuietly(path);
    throw;
  }
}

bool LinkNew(const FileHandle& file, const std::string& path) {
  // Through /proc, as AT_EMPTY_PATH needs a privilege; without /proc, try it.
  const std::string self = "/proc/self/fd/" + std::to_string(file.fd());
  int result = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
  // ENOENT can also mean that the target's folder is missing, so the second way is tried only when
  // /proc/self/fd itself is absent.
  if (result != 0 && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0)
    result = ::linkat(file.fd(), "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);
  if (result == 0) return true;
  if (errno == EEXIST) return false;
  Fail(errno, path);
}

bool RenameNew(const std::string& from, const std::string& to) {
  int result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (result != 0 && errno == EINVAL) {
    // A file system without RENAME_NOREPLACE: a new link never replaces either.
    result = ::link(from.c_str(), to.c_str());
    // The new name exists before the old one goes, so a stop in between leaves the file under both
    // names, never under none.
    if (result == 0) RemoveQuietly(from);
  }
  if (result == 0) return true;
  if (errno == EEXIST) return false;
  Fail(errno, to);
}

void MakePrivateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return;
  if (errno != EEXIST) Fail(errno, path);
  // Something already stands there: OpenFolder fails unless it is a folder, and the mode is then
  // set on the folder that was opened.
  FileHandle folder = OpenFolder(path);
  if (::fchmod(folder.fd(), 0700) != 0) Fail(errno, path);
}

void RemoveQuietly(const std::string& path) noexcept { ::unlink(path.c_str()); }

}  // namespace quillane
