#include "engine/posix_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/io_error.h"

namespace quillane {
namespace {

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

// Directories, FIFOs, devices and sockets are refused as access denied. A
// socket refuses to open at all (ENXIO); stat tells what stood there.
[[noreturn]] void FailOpen(int err, const std::string& path) {
  struct stat st;
  if (err != ENOENT && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    throw EInOutError::FromNumber(kAccessDenied, path);
  Fail(err, path);
}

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
  if (!S_ISREG(Stat(file).st_mode)) throw EInOutError::FromNumber(kAccessDenied, path);
  return file;
}

}  // namespace

FileHandle::FileHandle(FileHandle&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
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

void FileHandle::WriteAll(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = RetryOnInterrupt([&] { return ::write(fd_, data, size); });
    if (n < 0) Fail(errno, path_);
    if (n == 0) Fail(EIO, path_);
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void FileHandle::Truncate(std::uint64_t length) {
  if (RetryOnInterrupt([&] { return ::ftruncate(fd_, static_cast<off_t>(length)); }) != 0)
    Fail(errno, path_);
}

void FileHandle::Sync() {
  if (RetryOnInterrupt([&] { return ::fdatasync(fd_); }) != 0) Fail(errno, path_);
}

void FileHandle::Close() {
  const int fd = fd_;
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
  const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) Fail(errno, path_);
  return FileHandle(fd, path_);
}

void FileHandle::LockExclusive() { Lock(*this, LOCK_EX); }

bool FileHandle::SameFileAs(const FileHandle& other) const {
  const struct stat mine = Stat(*this);
  const struct stat theirs = Stat(other);
  return mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

FileHandle OpenRegularForReading(const std::string& path) {
  FileHandle file = OpenRegular(path, O_RDONLY, 0);
  Lock(file, LOCK_SH);
  return file;
}

FileHandle OpenRegularForWriting(const std::string& path) {
  FileHandle file = OpenRegular(path, O_WRONLY | O_CREAT, 0666);
  Lock(file, LOCK_EX);
  return file;
}

FileHandle ReopenForWriting(const std::string& path, const FileHandle& locked) {
  FileHandle file = OpenRegular(path, O_WRONLY, 0);
  if (!file.SameFileAs(locked)) throw EInOutError::FromNumber(kSharingViolation, path);
  return file;
}

FileHandle CreateNewPrivate(const std::string& path) {
  const int fd = RetryOnInterrupt([&] {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                  0600);
  });
  if (fd < 0) {
    if (errno == EEXIST) return {};
    Fail(errno, path);
  }
  FileHandle file(fd, path);
  try {
    // The umask may only take bits away; the scratch copy is always 0600.
    if (::fchmod(fd, 0600) != 0) Fail(errno, path);
    Lock(file, LOCK_EX);
  } catch (...) {
    file.CloseQuietly();
    RemoveQuietly(path);
    throw;
  }
  return file;
}

void RemoveQuietly(const std::string& path) noexcept { ::unlink(path.c_str()); }

}  // namespace quillane
