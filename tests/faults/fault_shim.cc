// A preloaded library that makes one file operation of a process fail, or
// kills the process there, or changes a file just before it.
//
// Only operations on files below QUILLANE_FAULT_DIR count: opens, stats,
// links, renames and unlinks by path, and reads and writes (at an offset
// too), seeks, flushes, truncations, locks, mode changes, stats,
// duplications, syncfs and closes on descriptors opened there. A file made without a name (O_TMPFILE) is traced
// as FOLDER/<unnamed> until a link names it.
//
//   QUILLANE_FAULT_DIR     the folder whose files count
//   QUILLANE_FAULT_AT      the number of the operation to act on (1 = first);
//                          several, separated by commas, to fail more than one
//   QUILLANE_FAULT_OP      instead, the operation to act on by what it is:
//                          "OPERATION PATH#K", the Kth such operation on PATH
//                          (the batch works on two groups at once from
//                          several threads, so only this stays the same from
//                          run to run)
//   QUILLANE_FAULT_ACTION  fail (default) | kill | stop | unlink:PATH |
//                          replace:PATH | symlink:PATH (PATH becomes a link
//                          to PATH.secret, which it writes) | swap:FOLDER
//                          (FOLDER moves to FOLDER.old and a new FOLDER takes
//                          its place, holding the same names as files that
//                          say "the new folder's own file") | pause:MS (the
//                          operation goes ahead after MS milliseconds, only
//                          the thread that makes it waiting)
//   QUILLANE_FAULT_ERRNO   the error a failing operation reports (EIO)
//   QUILLANE_FAULT_TRACE   a file that receives "N OPERATION PATH" per operation
//   QUILLANE_FAULT_NO_TMPFILE  when set, files without a name cannot be
//                          made (EOPNOTSUPP), as on file systems without them
//   QUILLANE_FAULT_NO_THREADS  when set, no thread can be started (EAGAIN),
//                          as under a task limit
//   QUILLANE_FAULT_SYNC_KINDS  when set, flushes are traced by their call,
//                          "fsync" or "fdatasync", rather than as "flush"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

template <typename F>
F Real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

struct Config {
  std::string dir;
  std::vector<long> at;
  std::string op;
  std::string action = "fail";
  int error = EIO;
  int trace = -1;
  bool no_tmpfile = false;
  bool no_threads = false;
  bool sync_kinds = false;
};

Config& Settings() {
  static Config config = [] {
    Config c;
    if (const char* v = std::getenv("QUILLANE_FAULT_DIR")) c.dir = v;
    if (const char* v = std::getenv("QUILLANE_FAULT_AT"))
      for (char* end = nullptr; *v != '\0'; v = *end == ',' ? end + 1 : end)
        c.at.push_back(std::strtol(v, &end, 10));
    if (const char* v = std::getenv("QUILLANE_FAULT_OP")) c.op = v;
    if (const char* v = std::getenv("QUILLANE_FAULT_ACTION")) c.action = v;
    if (const char* v = std::getenv("QUILLANE_FAULT_ERRNO")) c.error = std::atoi(v);
    c.no_tmpfile = std::getenv("QUILLANE_FAULT_NO_TMPFILE") != nullptr;
    c.no_threads = std::getenv("QUILLANE_FAULT_NO_THREADS") != nullptr;
    c.sync_kinds = std::getenv("QUILLANE_FAULT_SYNC_KINDS") != nullptr;
    if (const char* v = std::getenv("QUILLANE_FAULT_TRACE"))
      c.trace = Real<int (*)(const char*, int, ...)>("open")(v, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    return c;
  }();
  return config;
}

constexpr int kMaxFd = 4096;
// The batch opens, reads, flushes and removes files from several threads:
// the table of traced descriptors is only touched under its lock.
std::mutex fds_mutex;
bool tracked[kMaxFd];
std::string paths[kMaxFd];
std::atomic<long> count{0};
std::mutex seen_mutex;
std::map<std::string, long> seen;  // how often each operation on each path came

// Whether this operation on `path` is the one QUILLANE_FAULT_OP names.
bool IsNamedOperation(const Config& c, const char* operation, const std::string& path) {
  if (c.op.empty()) return false;
  const std::string key = std::string(operation) + " " + path;
  if (c.op.compare(0, key.size(), key) != 0 || c.op[key.size()] != '#') return false;
  const std::lock_guard lock(seen_mutex);
  return ++seen[key] == std::atol(c.op.c_str() + key.size() + 1);
}

bool Counts(const char* path) {
  const Config& c = Settings();
  return !c.dir.empty() && path != nullptr && std::strncmp(path, c.dir.c_str(), c.dir.size()) == 0;
}
bool Counts(int fd) {
  const std::lock_guard lock(fds_mutex);
  return fd >= 0 && fd < kMaxFd && tracked[fd];
}

std::string PathOf(int fd) {
  const std::lock_guard lock(fds_mutex);
  return fd >= 0 && fd < kMaxFd ? paths[fd] : std::string();
}

void Track(int fd, const std::string& path) {
  if (fd < 0 || fd >= kMaxFd) return;
  const std::lock_guard lock(fds_mutex);
  tracked[fd] = true;
  paths[fd] = path;
}

void Untrack(int fd) {
  const std::lock_guard lock(fds_mutex);
  if (fd >= 0 && fd < kMaxFd) tracked[fd] = false;
}

// A traced file named `from` is traced as `to` from now on.
void Renamed(const std::string& from, const std::string& to) {
  const std::lock_guard lock(fds_mutex);
  for (int fd = 0; fd < kMaxFd; ++fd)
    if (tracked[fd] && paths[fd] == from) paths[fd] = to;
}

void WriteWhole(const std::string& path, const char* text) {
  const int fd = Real<int (*)(const char*, int, ...)>("open")(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  Real<ssize_t (*)(int, const void*, size_t)>("write")(fd, text, std::strlen(text));
  Real<int (*)(int)>("close")(fd);
}

void ReplaceFile(const std::string& path) {
  const std::string other = path + ".replacement";
  WriteWhole(other, "a different file\r\n");
  std::rename(other.c_str(), path.c_str());
}

void ReplaceBySymlink(const std::string& path) {
  const std::string secret = path + ".secret";
  WriteWhole(secret, "a private file\r\n");
  const std::string link = path + ".link";
  ::symlink(secret.c_str(), link.c_str());
  std::rename(link.c_str(), path.c_str());
}

// As an atomic deploy of a site does: the new folder takes the old one's
// place, holding files of the same names.
void SwapFolder(const std::string& folder) {
  const std::string old = folder + ".old";
  std::rename(folder.c_str(), old.c_str());
  ::mkdir(folder.c_str(), 0755);
  DIR* names = ::opendir(old.c_str());
  if (names == nullptr) return;
  for (const dirent* entry; (entry = ::readdir(names)) != nullptr;)
    if (entry->d_name[0] != '.') WriteWhole(folder + "/" + entry->d_name, "the new folder's own file\n");
  ::closedir(names);
}

// Counts one operation; true when it is to fail.
bool Step(const char* operation, const std::string& path) {
  Config& c = Settings();
  const long number = ++count;
  if (c.trace >= 0) {
    char line[4200];
    const int n = std::snprintf(line, sizeof line, "%ld %s %s\n", number, operation, path.c_str());
    Real<ssize_t (*)(int, const void*, size_t)>("write")(c.trace, line, static_cast<size_t>(n));
  }
  if (std::find(c.at.begin(), c.at.end(), number) == c.at.end() &&
      !IsNamedOperation(c, operation, path))
    return false;
  if (c.action == "kill") ::raise(SIGKILL);
  if (c.action == "stop") ::raise(SIGSTOP);
  if (c.action.rfind("unlink:", 0) == 0) Real<int (*)(const char*)>("unlink")(c.action.c_str() + 7);
  if (c.action.rfind("replace:", 0) == 0) ReplaceFile(c.action.substr(8));
  if (c.action.rfind("symlink:", 0) == 0) ReplaceBySymlink(c.action.substr(8));
  if (c.action.rfind("swap:", 0) == 0) SwapFolder(c.action.substr(5));
  if (c.action.rfind("pause:", 0) == 0) ::usleep(static_cast<useconds_t>(std::atoi(c.action.c_str() + 6)) * 1000);
  return c.action == "fail";
}

bool StepFd(const char* operation, int fd) { return Counts(fd) && Step(operation, PathOf(fd)); }

int Failed() {
  errno = Settings().error;
  return -1;
}

// The path an operation names, relative paths resolved against a traced
// folder's descriptor.
std::string Resolve(int dirfd, const char* path) {
  if (path == nullptr) return {};
  if (path[0] == '/' || dirfd == AT_FDCWD || !Counts(dirfd)) return path;
  if (std::strcmp(path, ".") == 0) return PathOf(dirfd);
  return PathOf(dirfd) + "/" + path;
}

int OpenCommon(const char* real_name, int dirfd, const char* path, int flags, mode_t mode) {
  const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
  const std::string full = Resolve(dirfd, path);
  const bool counts = Counts(full.c_str());
  const char* operation = unnamed ? "tmpfile" : (flags & O_CREAT) ? "create" : "open";
  if (counts && Step(operation, full)) return Failed();
  if (counts && unnamed && Settings().no_tmpfile) {
    errno = EOPNOTSUPP;
    return -1;
  }
  int fd;
  if (dirfd == AT_FDCWD && std::strcmp(real_name, "open") == 0)
    fd = Real<int (*)(const char*, int, ...)>("open")(path, flags, mode);
  else
    fd = Real<int (*)(int, const char*, int, ...)>("openat")(dirfd, path, flags, mode);
  if (counts) Track(fd, unnamed ? full + "/<unnamed>" : full);
  return fd;
}

// The descriptor that a /proc/self/fd/N path stands for, or -1.
int ProcSelfFd(const char* path) {
  constexpr char kPrefix[] = "/proc/self/fd/";
  if (path == nullptr || std::strncmp(path, kPrefix, sizeof kPrefix - 1) != 0) return -1;
  return std::atoi(path + sizeof kPrefix - 1);
}

mode_t ModeOf(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return OpenCommon("open", AT_FDCWD, path, flags, mode);
}
// The same function under its large-file name.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));
int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return OpenCommon("openat", dirfd, path, flags, mode);
}

off_t lseek(int fd, off_t offset, int whence) {
  if (StepFd("seek", fd)) return Failed();
  return Real<off_t (*)(int, off_t, int)>("lseek")(fd, offset, whence);
}
off_t lseek64(int fd, off_t offset, int whence) __attribute__((alias("lseek")));
ssize_t read(int fd, void* buf, size_t n) {
  if (StepFd("read", fd)) return Failed();
  return Real<ssize_t (*)(int, void*, size_t)>("read")(fd, buf, n);
}
ssize_t write(int fd, const void* buf, size_t n) {
  if (StepFd("write", fd)) return Failed();
  return Real<ssize_t (*)(int, const void*, size_t)>("write")(fd, buf, n);
}
// Reads and writes at an offset count as reads and writes.
ssize_t pread(int fd, void* buf, size_t n, off_t offset) {
  if (StepFd("read", fd)) return Failed();
  return Real<ssize_t (*)(int, void*, size_t, off_t)>("pread")(fd, buf, n, offset);
}
ssize_t pread64(int fd, void* buf, size_t n, off_t offset) __attribute__((alias("pread")));
ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset) {
  if (StepFd("write", fd)) return Failed();
  return Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite")(fd, buf, n, offset);
}
ssize_t pwrite64(int fd, const void* buf, size_t n, off_t offset) __attribute__((alias("pwrite")));
int fdatasync(int fd) {
  if (StepFd(Settings().sync_kinds ? "fdatasync" : "flush", fd)) return Failed();
  return Real<int (*)(int)>("fdatasync")(fd);
}
int syncfs(int fd) {
  if (StepFd("syncfs", fd)) return Failed();
  return Real<int (*)(int)>("syncfs")(fd);
}
int fsync(int fd) {
  if (StepFd(Settings().sync_kinds ? "fsync" : "flush", fd)) return Failed();
  return Real<int (*)(int)>("fsync")(fd);
}
int ftruncate(int fd, off_t length) {
  if (StepFd("truncate", fd)) return Failed();
  return Real<int (*)(int, off_t)>("ftruncate")(fd, length);
}
int flock(int fd, int operation) {
  if (StepFd("lock", fd)) return Failed();
  return Real<int (*)(int, int)>("flock")(fd, operation);
}
int fchmod(int fd, mode_t mode) {
  if (StepFd("chmod", fd)) return Failed();
  return Real<int (*)(int, mode_t)>("fchmod")(fd, mode);
}
int fstat(int fd, struct stat* st) {
  if (StepFd("stat", fd)) return Failed();
  return Real<int (*)(int, struct stat*)>("fstat")(fd, st);
}
int fcntl(int fd, int command, ...) {
  va_list args;
  va_start(args, command);
  const long arg = va_arg(args, long);
  va_end(args);
  const bool duplicates = command == F_DUPFD || command == F_DUPFD_CLOEXEC;
  if (duplicates && StepFd("dup", fd)) return Failed();
  const int result = Real<int (*)(int, int, ...)>("fcntl")(fd, command, arg);
  if (duplicates && Counts(fd)) Track(result, PathOf(fd));
  return result;
}
int close(int fd) {
  const bool fail = StepFd("close", fd);
  Untrack(fd);
  const int result = Real<int (*)(int)>("close")(fd);
  return fail ? Failed() : result;
}
int stat(const char* path, struct stat* st) {
  if (Counts(path) && Step("stat", path)) return Failed();
  return Real<int (*)(const char*, struct stat*)>("stat")(path, st);
}
int stat64(const char* path, struct stat64* st) {
  if (Counts(path) && Step("stat", path)) return Failed();
  return Real<int (*)(const char*, struct stat64*)>("stat64")(path, st);
}
int linkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags) {
  const std::string to = Resolve(newdirfd, newpath);
  if (Counts(to.c_str()) && Step("link", to)) return Failed();
  const int result =
      Real<int (*)(int, const char*, int, const char*, int)>("linkat")(olddirfd, oldpath, newdirfd, newpath, flags);
  const int named = (flags & AT_EMPTY_PATH) ? olddirfd : ProcSelfFd(oldpath);
  if (result == 0 && Counts(named)) Track(named, to);
  return result;
}
int link(const char* oldpath, const char* newpath) {
  return linkat(AT_FDCWD, oldpath, AT_FDCWD, newpath, 0);
}
int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, unsigned flags) {
  const std::string to = Resolve(newdirfd, newpath);
  if (Counts(to.c_str()) && Step("rename", to)) return Failed();
  const int result = Real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(
      olddirfd, oldpath, newdirfd, newpath, flags);
  // A file open under the old name is traced under its new one.
  if (result == 0) Renamed(Resolve(olddirfd, oldpath), to);
  return result;
}
int unlink(const char* path) {
  if (Counts(path) && Step("unlink", path)) return Failed();
  return Real<int (*)(const char*)>("unlink")(path);
}
int unlinkat(int dirfd, const char* path, int flags) {
  const std::string full = Resolve(dirfd, path);
  if (Counts(full.c_str()) && Step("unlink", full)) return Failed();
  return Real<int (*)(int, const char*, int)>("unlinkat")(dirfd, path, flags);
}
int fstatat(int dirfd, const char* path, struct stat* st, int flags) {
  const std::string full = Resolve(dirfd, path);
  if (Counts(full.c_str()) && Step("stat", full)) return Failed();
  return Real<int (*)(int, const char*, struct stat*, int)>("fstatat")(dirfd, path, st, flags);
}
int fstatat64(int dirfd, const char* path, struct stat64* st, int flags) {
  const std::string full = Resolve(dirfd, path);
  if (Counts(full.c_str()) && Step("stat", full)) return Failed();
  return Real<int (*)(int, const char*, struct stat64*, int)>("fstatat64")(dirfd, path, st, flags);
}
int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  if (Settings().no_threads) return EAGAIN;
  return Real<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>("pthread_create")(
      thread, attr, start, arg);
}

}  // extern "C"
