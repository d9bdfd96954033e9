/*
 * Wraps one open directory descriptor and makes, names, opens and removes files relative to it. A
 * new file starts either unnamed, to be named later by LinkNew, or under an exclusive new name
 * that RenameNew can move. A taken name and a missing file system feature come back as false or an
 * empty handle, while other failures are raised as EInOutError. CheckStillHolds is the step that
 * goes back to the folder's path, to learn whether it still leads to the same directory.
 */
#include "engine/sys/folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "engine/sys/io_error.h"
#include "engine/sys/system_call.h"

namespace quillane {
namespace {

[[noreturn]] void Fail(int err, const std::string& path) {
  throw EInOutError::FromErrno(err, path);
}

// The umask may only take bits away; a private file is always 0600.
FileHandle MakePrivate(int fd, const std::string& path) {
  // Owned from here on, so a failed fchmod closes the descriptor as the error leaves.
  FileHandle file(fd, path);
  if (::fchmod(fd, 0600) != 0) Fail(errno, path);
  return file;
}

}  // namespace

// path_ is declared before handle_ and so is set first; the other way round, OpenFolder would read
// an unbuilt string.
Folder::Folder(std::string path) : path_(std::move(path)), handle_(OpenFolder(path_)) {}

// "a/b.htm" gives "a", "/b.htm" gives "/", and "b.htm" gives ".", so the result can always be
// opened as a folder.
std::string Folder::Of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Folder::NameIn(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Folder::Absolute() const {
  // The folder this descriptor is open on; without /proc, by its path.
  const std::string self = "/proc/self/fd/" + std::to_string(handle_.fd());
  char target[PATH_MAX];
  const ssize_t n = ::readlink(self.c_str(), target, sizeof target);
  // readlink adds no terminator and cuts a long target silently, so a result that fills the buffer
  // counts as unusable and the path is resolved instead.
  if (n > 0 && static_cast<std::size_t>(n) < sizeof target && target[0] == '/')
    return std::string(target, static_cast<std::size_t>(n));
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path_.c_str(), nullptr),
                                                             &std::free);
  if (resolved == nullptr) Fail(errno, path_);
  return resolved.get();
}

// Only success is remembered: a refused folder is asked again on the next call, so a right granted
// meanwhile is noticed.
void Folder::CheckWritable(const std::string& report_as) const {
  if (writable_) return;
  // Adding an entry needs both write and search permission, judged for the effective user, as the
  // later calls will be.
  if (::faccessat(handle_.fd(), ".", W_OK | X_OK, AT_EACCESS) != 0) Fail(errno, report_as);
  writable_ = true;
}

FileHandle Folder::CreateUnnamed(const std::string& report_as) const {
  // O_EXCL is left out on purpose: with O_TMPFILE it would forbid LinkNew from naming the file
  // later.
  const int fd = RetryOnInterrupt(
      [&] { return ::openat(handle_.fd(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); });
  if (fd < 0) {
    // No unnamed files on this file system, or in this kernel.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return {};
    Fail(errno, report_as);
  }
  return MakePrivate(fd, report_as);
}

FileHandle Folder::CreateNew(const std::string& name) const {
  const std::string report_as = path_ + "/" + name;
  const int fd = RetryOnInterrupt([&] {
    return ::openat(handle_.fd(), name.c_str(),
                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
  });
  if (fd < 0) {
    // O_EXCL makes the check and the creation one step, so an empty handle means that this call
    // made nothing.
    if (errno == EEXIST) return {};
    Fail(errno, report_as);
  }
  try {
    return MakePrivate(fd, report_as);
  } catch (...) {
    // The name was made by this call, so removing it harms no other file; without this an empty
    // file would stay behind. Remove cannot throw, so the first error goes on.
    Remove(name);
    throw;
  }
}

bool Folder::LinkNew(const FileHandle& file, const std::string& name) const {
  // Through /proc, as AT_EMPTY_PATH needs a privilege; without /proc, try it.
  const std::string self = "/proc/self/fd/" + std::to_string(file.fd());
  // AT_SYMLINK_FOLLOW makes the link lead to the open file and not to the /proc entry itself.
  // linkat never replaces an existing name.
  int result = ::linkat(AT_FDCWD, self.c_str(), handle_.fd(), name.c_str(), AT_SYMLINK_FOLLOW);
  if (result != 0 && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0)
    result = ::linkat(file.fd(), "", handle_.fd(), name.c_str(), AT_EMPTY_PATH);
  if (result == 0) return true;
  if (errno == EEXIST) return false;
  Fail(errno, file.path());
}

bool Folder::RenameNew(const std::string& from, const std::string& to) const {
  const int dir = handle_.fd();
  int result = ::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE);
  if (result != 0 && errno == EINVAL) {
    // A file system without RENAME_NOREPLACE: a new link never replaces either.
    result = ::linkat(dir, from.c_str(), dir, to.c_str(), 0);
    // The old name must go too; otherwise the move is taken back whole.
    if (result == 0 && !Remove(from)) {
      // Removing the new name may overwrite errno, so the reason the old name stayed is saved
      // first.
      const int err = errno;
      Remove(to);
      Fail(err, path_ + "/" + from);
    }
  }
  if (result == 0) return true;
  if (errno == EEXIST) return false;
  Fail(errno, path_ + "/" + to);
}

// On failure errno is left as unlinkat set it; RenameNew reads it from there.
bool Folder::Remove(const std::string& name) const noexcept {
  return ::unlinkat(handle_.fd(), name.c_str(), 0) == 0;
}

FileHandle Folder::Open(const std::string& name, bool writable) const {
  const std::string report_as = path_ + "/" + name;
  const int fd = RetryOnInterrupt([&] {
    return ::openat(handle_.fd(), name.c_str(),
                    (writable ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  });
  // ELOOP is how O_NOFOLLOW refuses a symbolic link; as EACCES it becomes "File access denied" and
  // not an I/O error number.
  if (fd < 0) Fail(errno == ELOOP ? EACCES : errno, report_as);
  FileHandle file(fd, report_as);
  // The type is checked on the descriptor, so a swap of the name after the open cannot change the
  // answer.
  struct stat st;
  if (::fstat(fd, &st) != 0) Fail(errno, report_as);
  if (!S_ISREG(st.st_mode)) throw EInOutError::FromNumber(kAccessDenied, report_as);
  file.Opened(IdentityOfStat(st), static_cast<std::uint64_t>(st.st_size));
  // A lock held elsewhere raises error 32 at once. Opening for reading takes no lock here.
  if (writable) LockExclusively(file);
  return file;
}

void Folder::CheckStillHolds(const FileHandle& file, const std::string& name) const {
  const std::string report_as = file.path();
  struct stat folder_now;
  // Looked up by path on purpose: the descriptor would still show the old folder after another
  // took its place.
  if (::stat(path_.c_str(), &folder_now) != 0) Fail(errno, report_as);
  if (IdentityOfStat(folder_now) != handle_.Identity())
    throw EInOutError::FromNumber(kSharingViolation, report_as);
  // The name is looked up through the descriptor, which the check above has just matched to the
  // path.
  struct stat now;
  if (::fstatat(handle_.fd(), name.c_str(), &now, 0) != 0) Fail(errno, report_as);
  if (IdentityOfStat(now) != file.Identity())
    throw EInOutError::FromNumber(kSharingViolation, report_as);
}

}  // namespace quillane
