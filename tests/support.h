// Helpers shared by the tests: a fresh temporary directory per test, whole
// file reads and writes, and running a check as an unprivileged user.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace quillane::testing {

// A new directory under the system's temporary directory, removed with all
// it holds when the object goes away. Writable by the unprivileged user.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);

// Whether two byte strings are equal; on a difference, says where it starts.
// Large texts with many lines make gtest's own diff take very long.
::testing::AssertionResult SameBytes(const std::string& expected, const std::string& actual);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
// The names in a folder, sorted.
std::vector<std::string> Names(const std::string& dir);
// Permission bits of a file, e.g. 0600.
unsigned Mode(const std::string& path);

// A file's inode and modification time, which a rewrite changes.
struct Stamp {
  ino_t inode;
  timespec modified;
  bool operator==(const Stamp& o) const {
    return inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec;
  }
};
Stamp StampOf(const std::string& path);
// Sets the modification time well in the past, so that a rewrite shows.
void MakeOld(const std::string& path);

// Runs `body` in a child process and returns what it returned, so that
// limits it sets on itself do not touch the test process.
std::string RunInChildProcess(const std::function<std::string()>& body);

// Runs `body` as a user without privileges and returns what it returned.
// Root ignores permission bits, so as root the body runs in a child process
// that has dropped to the user "nobody"; otherwise it runs here.
std::string RunUnprivileged(const std::function<std::string()>& body);

struct ProcessResult {
  int exit_code = -1;  // -1 when a signal ended it
  int signal = 0;
  std::string out;
  std::string err;
};

// A program started with `argv` and the test's environment plus `env`
// ("NAME=value"), its output captured. Meant for programs that print little.
// One left stopped is killed when it goes away, so that no test hangs.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ProcessResult Wait();
  // The same, but one still running after `limit` is killed (SIGKILL).
  ProcessResult WaitAtMost(std::chrono::milliseconds limit);
  // Whether it has stopped itself (SIGSTOP); the stop is seen once.
  bool Stopped();
  void Continue();

 private:
  pid_t pid_ = -1;
  bool stopped_ = false;
  int out_ = -1;
  int err_ = -1;
};

inline ProcessResult RunProcess(const std::vector<std::string>& argv,
                                const std::vector<std::string>& env = {}) {
  return Process(argv, env).Wait();
}

}  // namespace quillane::testing
