/*
 * Gives the tests scratch directories, whole-file access, file stamps and child processes, on top
 * of POSIX calls and std::filesystem. Two routes lead to a child: RunInChildProcess forks and
 * sends back a string through a pipe, and RunUnprivileged uses it when the tests run as root;
 * Process spawns another program and captures its output. A Process is started by its constructor
 * and collected by WaitAtMost, which Wait and the destructor go through. Files that cannot be read
 * or written throw, while StampOf and MakeOld record a gtest failure and go on.
 */
#include "tests/support.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace quillane::testing {
namespace {

// Serves as user id and as group id; a number needs no look-up in the user database.
constexpr uid_t kNobody = 65534;

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillane-test-XXXXXX").string();
  // mkdtemp puts the name it chose over the X's in `pattern` itself, hence the writable string.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  // mkdtemp lets in the owner alone, so the directory changes hands for bodies that run as nobody.
  if (::geteuid() == 0 && ::chown(path_.c_str(), kNobody, kNobody) != 0)
    throw std::runtime_error("chown failed");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken permission bits away; without them the walk and the removal below could
  // not enter the folders.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  // A folder is visited before the walk opens it, so its bits are back in time. Symlinks are
  // passed over, as permissions() would change their target.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
    if (entry.is_directory(ignored) && !entry.is_symlink(ignored))
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  // An empty file sets the fail bit of `bytes`, but str() still returns "".
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Flushed here, because the stream's destructor would swallow a late write error.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

::testing::AssertionResult SameBytes(const std::string& expected, const std::string& actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  // Shows 60 bytes from 20 before the difference: for `at` 100, bytes 80 to 139.
  const auto around = [at](const std::string& s) {
    const std::size_t from = at < 20 ? 0 : at - 20;
    return ::testing::PrintToString(s.substr(from, 60));
  };
  return ::testing::AssertionFailure()
         << "sizes " << expected.size() << " and " << actual.size() << ", first difference at byte "
         << at << ": expected " << around(expected) << ", got " << around(actual);
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling symlink counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

Stamp StampOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return {st.st_ino, st.st_mtim};
}

void MakeOld(const std::string& path) {
  const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0) << path;
}

unsigned Mode(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
  // Keeps the set-id and sticky bits too, and drops the file type.
  return st.st_mode & 07777;
}

std::string RunUnprivileged(const std::function<std::string()>& body) {
  if (::geteuid() != 0) return body();
  return RunInChildProcess([&] {
    // The group goes first: once the user is nobody, the process may no longer change it.
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) return std::string("cannot drop to nobody");
    return body();
  });
}

std::string RunInChildProcess(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    std::string result;
    try {
      result = body();
    } catch (const std::exception& e) {
      result = std::string("unexpected exception: ") + e.what();
    }
    const char* p = result.data();
    for (std::size_t left = result.size(); left > 0;) {
      const ssize_t n = ::write(fds[1], p, left);
      // _exit skips the exit handlers and stdio buffers copied from the test process.
      if (n <= 0) ::_exit(4);
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string result;
  char chunk[4096];
  // Reads to the end before waiting: a result larger than the pipe would otherwise block the child
  // for good.
  for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;) result.append(chunk, n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("the child process failed to run");
  return result;
}

Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.push_back(*e);
  for (const auto& e : env) environment.push_back(const_cast<char*>(e.c_str()));
  environment.push_back(nullptr);
  int out[2], err[2];
  // Close-on-exec keeps these ends out of other programs; the copies made by dup2 as 1 and 2 stay
  // open.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  const int failed = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  out_ = out[0];
  err_ = err[0];
  if (failed != 0) throw std::runtime_error("cannot start " + argv[0]);
}

Process::~Process() {
  if (pid_ <= 0) return;
  // A stopped program would never close its pipes, and the Wait below would hang.
  if (stopped_) ::kill(pid_, SIGKILL);
  Wait();
}

bool Process::Stopped() {
  int status = 0;
  // waitpid reports a stop once, so the flag remembers it until Continue.
  if (!stopped_ && ::waitpid(pid_, &status, WUNTRACED | WNOHANG) == pid_ && WIFSTOPPED(status))
    stopped_ = true;
  return stopped_;
}

void Process::Continue() {
  ::kill(pid_, SIGCONT);
  stopped_ = false;
}

ProcessResult Process::Wait() { return WaitAtMost(std::chrono::milliseconds::max()); }

ProcessResult Process::WaitAtMost(std::chrono::milliseconds limit) {
  const auto start = std::chrono::steady_clock::now();
  // Adding the largest duration to `start` would overflow, so no limit has its own value.
  const auto deadline = limit == std::chrono::milliseconds::max() ? std::chrono::steady_clock::time_point::max()
                                                                  : start + limit;
  ProcessResult result;
  std::string* const into[2] = {&result.out, &result.err};
  int* const fds[2] = {&out_, &err_};
  bool killed = false;
  while (out_ >= 0 || err_ >= 0) {
    // Both pipes are watched together, so a program filling one cannot block while the other is
    // read. poll skips a negative descriptor.
    pollfd open[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    int wait_ms = -1;
    if (!killed && deadline != std::chrono::steady_clock::time_point::max()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // Clamped to 0, as poll takes a negative time for no limit.
      wait_ms = static_cast<int>(std::max<std::int64_t>(0, left.count()));
    }
    const int ready = ::poll(open, 2, wait_ms);
    if (ready == 0) {
      ::kill(pid_, SIGKILL);
      // The loop goes on without a limit to collect what was printed before the kill.
      killed = true;
      continue;
    }
    if (ready < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (*fds[i] < 0 || open[i].revents == 0) continue;
      char chunk[4096];
      const ssize_t n = ::read(*fds[i], chunk, sizeof chunk);
      if (n > 0) {
        into[i]->append(chunk, static_cast<std::size_t>(n));
      } else {
        ::close(*fds[i]);
        *fds[i] = -1;
      }
    }
  }
  int status = 0;
  ::waitpid(pid_, &status, 0);
  // Tells the destructor that the child has been collected.
  pid_ = -1;
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace quillane::testing
