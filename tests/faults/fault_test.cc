// Faults at every file operation of a batch, kills at every step, pages
// changed between the passes, and two batches on one page at once. After
// each: every page holds its old text or its new one, or a scratch copy
// beside it holds the complete new text of the first pass; the user's own
// .bak file is untouched; pages after the failing one are untouched.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/posix_file.h"
#include "engine/replace_batch.h"
#include "tests/engine/copy_loops.h"
#include "tests/support.h"

namespace quillane {
namespace {

using testing::ReadFile;
using testing::RunProcess;
using testing::TempDir;
using testing::WriteFile;

constexpr char kFind[] = "(c) 2002";
constexpr char kNotice[] = "(c) 2003 (c) 2002";
constexpr char kUserBackup[] = "the user's own backup\n";

// The three pages of a batch and what each must become.
struct Page {
  std::string name, original, pass_one, replaced;
};

std::vector<Page> MakePages() {
  std::string big;
  for (int i = 0; big.size() < kIoBufferSize + 5000; ++i)
    big += i % 7 == 0 ? "<p>(c) 2002 Acme</p>\r\n" : (i % 11 == 0 ? "lone\r" : "<li>item</li>\r\n");
  std::vector<Page> pages = {{"one.html", "(c) 2002 (c) 2002 (c) 2002\r\nplain\r\n", "", ""},
                             {"two.html", big, "", ""},
                             {"three.htm", "LF (c) 2002\nonly\n", "", ""}};
  TempDir scratch;
  for (Page& page : pages) {
    WriteFile(scratch / "in", page.original);
    page.pass_one = testing::CopyStreaming(scratch / "in", scratch / "one", kFind, kNotice);
    page.replaced = testing::CopyStreaming(scratch / "one", scratch / "two", kFind, kNotice);
  }
  return pages;
}

const std::vector<Page>& Pages() {
  static const std::vector<Page> pages = MakePages();
  return pages;
}

// A fresh folder with the pages and the user's own two.html.bak.
class Site {
 public:
  Site() {
    for (const Page& page : Pages()) WriteFile(dir_ / page.name, page.original);
    WriteFile(dir_ / "two.html.bak", kUserBackup);
  }
  std::string path(const std::string& name) const { return dir_ / name; }
  const std::string& dir() const { return dir_.path(); }

  testing::ProcessResult Run(const std::vector<std::string>& env) const {
    std::vector<std::string> argv = {QUILLANE_BATCH, "--find", kFind, "--replace", kNotice};
    for (const Page& page : Pages()) argv.push_back(path(page.name));
    std::vector<std::string> full_env = {"LD_PRELOAD=" FAULT_SHIM, "QUILLANE_FAULT_DIR=" + dir()};
    full_env.insert(full_env.end(), env.begin(), env.end());
    return RunProcess(argv, full_env);
  }

  // Empty when the promise holds; otherwise what broke it. `killed`: an
  // incomplete scratch copy is allowed beside a page still in its old state.
  std::string CheckPromise(bool killed) const {
    std::ostringstream broken;
    std::map<std::string, std::string> scratch;  // page name -> scratch text
    for (const auto& entry : std::filesystem::directory_iterator(dir())) {
      const std::string name = entry.path().filename().string();
      if (name == "two.html.bak") continue;
      bool known = false;
      for (const Page& page : Pages()) {
        if (name == page.name) known = true;
        if (name.rfind(page.name + ".bak", 0) == 0) {
          known = true;
          scratch[page.name] = ReadFile(entry.path().string());
        }
      }
      if (!known) broken << "stray file " << name << "; ";
    }
    if (ReadFile(path("two.html.bak")) != kUserBackup) broken << "the user's backup changed; ";
    bool failed_before = false;
    for (const Page& page : Pages()) {
      if (!std::filesystem::exists(path(page.name))) {
        broken << page.name << " is gone; ";
        continue;
      }
      const std::string now = ReadFile(path(page.name));
      const bool has_scratch = scratch.count(page.name) > 0;
      const bool complete_scratch = has_scratch && scratch.at(page.name) == page.pass_one;
      if (has_scratch && !complete_scratch && !(killed && now == page.original))
        broken << page.name << ": incomplete scratch copy; ";
      if (failed_before && (now != page.original || has_scratch))
        broken << page.name << ": touched after the failure; ";
      if (now == page.replaced) continue;
      if (now != page.original && !complete_scratch)
        broken << page.name << ": neither old nor new, no complete scratch copy; ";
      failed_before = true;
    }
    return broken.str();
  }

 private:
  TempDir dir_;
};

// The operations the batch makes on the site, as the shim traces them.
std::vector<std::string> TraceOperations() {
  Site site;
  TempDir trace_dir;
  const std::string trace = trace_dir / "trace";
  const auto result = site.Run({"QUILLANE_FAULT_TRACE=" + trace});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  std::vector<std::string> operations;
  std::istringstream lines(ReadFile(trace));
  for (std::string line; std::getline(lines, line);) operations.push_back(line);
  return operations;
}

bool AllReplaced(const Site& site) {
  for (const Page& page : Pages())
    if (ReadFile(site.path(page.name)) != page.replaced) return false;
  return true;
}

TEST(FaultInjection, EveryOperationFailingKeepsThePromise) {
  const std::vector<std::string> operations = TraceOperations();
  ASSERT_GT(operations.size(), 60u);
  const std::vector<std::pair<int, std::string>> errors = {
      {EIO, "I/O error 5"}, {ENOSPC, "I/O error 28"}, {EACCES, "File access denied"}};
  int runs = 0;
  for (const auto& [error, message] : errors) {
    for (std::size_t n = 1; n <= operations.size(); ++n, ++runs) {
      Site site;
      const auto result = site.Run({"QUILLANE_FAULT_AT=" + std::to_string(n),
                                    "QUILLANE_FAULT_ERRNO=" + std::to_string(error)});
      const std::string where = "failing " + operations[n - 1] + " with " + message;
      EXPECT_EQ(site.CheckPromise(false), "") << where;
      if (result.exit_code == 0) {
        // Only the deletion of a scratch copy may fail unnoticed.
        EXPECT_NE(operations[n - 1].find(" unlink "), std::string::npos) << where;
        EXPECT_TRUE(AllReplaced(site)) << where;
        continue;
      }
      EXPECT_EQ(result.exit_code, 1) << where;
      EXPECT_EQ(result.err.rfind("quillane-batch: " + site.dir() + "/", 0), 0u) << where;
      EXPECT_TRUE(result.err.ends_with(": " + message + "\n")) << where << ": " << result.err;
    }
  }
  std::printf("injected faults: %d\n", runs);
}

TEST(FaultInjection, KillAtEveryOperationKeepsThePromise) {
  const std::vector<std::string> operations = TraceOperations();
  for (std::size_t n = 1; n <= operations.size(); ++n) {
    Site site;
    const auto result =
        site.Run({"QUILLANE_FAULT_AT=" + std::to_string(n), "QUILLANE_FAULT_ACTION=kill"});
    EXPECT_EQ(result.signal, SIGKILL) << operations[n - 1];
    EXPECT_EQ(site.CheckPromise(true), "") << "killed at " << operations[n - 1];
  }
  std::printf("kills: %zu\n", operations.size());
}

// The number of the operation that opens `name`'s scratch copy to read it
// back: the start of the second pass.
std::size_t SecondPassOf(const std::vector<std::string>& operations, const std::string& name) {
  for (std::size_t i = 0; i < operations.size(); ++i)
    if (operations[i].find(" open ") != std::string::npos &&
        operations[i].ends_with("/" + name + ".bak"))
      return i + 1;
  return 0;
}

TEST(FaultInjection, PageDeletedOrReplacedBetweenThePassesIsLeftAlone) {
  const std::vector<std::string> operations = TraceOperations();
  const std::size_t at = SecondPassOf(operations, "one.html");
  ASSERT_NE(at, 0u);
  const Page& page = Pages()[0];
  {
    Site site;
    const auto result = site.Run({"QUILLANE_FAULT_AT=" + std::to_string(at),
                                  "QUILLANE_FAULT_ACTION=unlink:" + site.path(page.name)});
    EXPECT_EQ(result.err, "quillane-batch: " + site.path(page.name) + ": File not found\n");
    EXPECT_FALSE(std::filesystem::exists(site.path(page.name))) << "a deleted page came back";
    EXPECT_EQ(ReadFile(site.path(page.name + ".bak")), page.pass_one);
  }
  {
    Site site;
    const auto result = site.Run({"QUILLANE_FAULT_AT=" + std::to_string(at),
                                  "QUILLANE_FAULT_ACTION=replace:" + site.path(page.name)});
    EXPECT_EQ(result.err, "quillane-batch: " + site.path(page.name) + ": I/O error 32\n");
    EXPECT_EQ(ReadFile(site.path(page.name)), "a different file\r\n");
    EXPECT_EQ(ReadFile(site.path(page.name + ".bak")), page.pass_one);
  }
}

TEST(Concurrency, TwoBatchesOnOnePageNeverMix) {
  TempDir dir;
  std::string original;
  for (int i = 0; i < 20000; ++i) original += "X line\r\n";
  std::string once, twice;
  for (int i = 0; i < 20000; ++i) once += "XXX line\r\n", twice += "XXXXX line\r\n";
  const std::string page = dir / "page.html";
  const std::vector<std::string> argv = {QUILLANE_BATCH, "--find", "X", "--replace", "XX", page};
  int both = 0, refused = 0;
  for (int round = 0; round < 100; ++round) {
    WriteFile(page, original);
    testing::Process first(argv);
    // Start the second one a little later in some rounds, so that the runs
    // overlap in every way, and sometimes not at all.
    ::usleep(static_cast<useconds_t>(round % 10) * 1500);
    testing::Process second(argv);
    const auto a = first.Wait();
    const auto b = second.Wait();
    const std::string now = ReadFile(page);
    const std::string outcome = "exits " + std::to_string(a.exit_code) + "," +
                                std::to_string(b.exit_code) + " " + a.err + b.err;
    if (a.exit_code == 0 && b.exit_code == 0) {
      ++both;
      EXPECT_TRUE(testing::SameBytes(twice, now)) << "round " << round << ": " << outcome;
    } else {
      ++refused;
      EXPECT_EQ(a.exit_code + b.exit_code, 1) << outcome;
      EXPECT_EQ(a.err + b.err, "quillane-batch: " + page + ": I/O error 32\n");
      EXPECT_TRUE(testing::SameBytes(once, now)) << "round " << round << ": " << outcome;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1)
        << "round " << round << ": a scratch copy was left";
  }
  std::printf("both ran: %d, one refused: %d\n", both, refused);
}

}  // namespace
}  // namespace quillane
