// The command-line front end, run as a process.

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support.h"

extern char** environ;

namespace quillane {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

struct Outcome {
  int exit_code;
  std::string out;
  std::string err;
};

std::string Drain(int fd) {
  std::string bytes;
  char chunk[4096];
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) bytes.append(chunk, n);
  ::close(fd);
  return bytes;
}

// Runs quillane-batch with `args`; its output is small enough for the pipes.
Outcome RunBatch(const std::vector<std::string>& args) {
  std::vector<char*> argv = {const_cast<char*>(QUILLANE_BATCH)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int out[2], err[2];
  EXPECT_EQ(::pipe(out), 0);
  EXPECT_EQ(::pipe(err), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  pid_t pid;
  EXPECT_EQ(posix_spawn(&pid, QUILLANE_BATCH, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  Outcome outcome{-1, Drain(out[0]), Drain(err[0])};
  int status = 0;
  ::waitpid(pid, &status, 0);
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

TEST(QuillaneBatch, RewritesEveryFileGivenAndPrintsNothing) {
  TempDir dir;
  WriteFile(dir / "a.html", "(c) 2002\r\n");
  WriteFile(dir / "-b.css", "(c) 2002\n");
  const Outcome o = RunBatch({"--find=(c) 2002", "--replace", "(c) 2003", "--", dir / "a.html",
                              "-b.css", dir / "a.html"});
  // "-b.css" is relative and does not exist here: the batch stops there.
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.err, "quillane-batch: -b.css: File not found\n");
  EXPECT_EQ(ReadFile(dir / "a.html"), "(c) 2003\r\n");

  const Outcome ok = RunBatch({"--find", "2002", "--replace=", dir / "-b.css"});
  EXPECT_EQ(ok.exit_code, 0);
  EXPECT_EQ(ok.out + ok.err, "");
  EXPECT_EQ(ReadFile(dir / "-b.css"), "(c) \n\r\n");
}

TEST(QuillaneBatch, UsageErrorsExitWithTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {"--find", "x", "--replace", "y"},
      {"--replace", "y", "page.html"},
      {"--find", "x", "page.html"},
      {"--find", "x", "--replace", "y", "--bogus", "page.html"},
      {"--find"},
  };
  for (const auto& args : cases) {
    const Outcome o = RunBatch(args);
    EXPECT_EQ(o.exit_code, 2) << args.size();
    EXPECT_NE(o.err.find("Usage: quillane-batch"), std::string::npos) << o.err;
  }
}

TEST(QuillaneBatch, HelpAndVersion) {
  const Outcome help = RunBatch({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("Usage: quillane-batch --find TEXT --replace TEXT", 0), 0u);
  const Outcome version = RunBatch({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out.rfind("quillane-batch ", 0), 0u);
}

}  // namespace
}  // namespace quillane
