// Faults at every file operation of a batch, kills at every step, files
// planted or pages changed between the passes, and two batches on one page.
// After each: no file bears a scratch copy's name unless it holds the
// complete text of the first pass; every page before the failing one is new,
// every page after it untouched with nothing beside it; the failing page is
// old with no scratch copy, new, or written part way with its complete
// scratch copy beside it; the user's own .bak file is untouched.
//
// Each sweep runs with scratch copies made without a name and as on a file
// system that cannot make such files (the shim refuses them), and with the
// pages taken one at a time and in groups of two that share their flushes.
// A kill in a group may leave complete scratch copies beside the group's
// pages not yet written, and a failing flush of a group's pages may leave
// the pages after the failing one rewritten, with their complete scratch
// copies: the group's one departure from one page at a time.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/sys/io_buffer.h"
#include "engine/sys/posix_file.h"
#include "engine/text/write_behind.h"
#include "tests/engine/copy_loops.h"
#include "tests/support.h"

namespace quillane {
namespace {

using testing::Exists;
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

enum class Scratch { kUnnamed, kTemporaryName };

struct Mode {
  Scratch scratch;
  int group;  // pages that share their flushes
  const char* flush = "each-file";
  bool threads = true;  // false: no thread can be started
};
std::string ModeName(Mode mode) {
  return std::string(mode.scratch == Scratch::kUnnamed ? "unnamed" : "temporary name") +
         ", groups of " + std::to_string(mode.group) + ", " + mode.flush +
         (mode.threads ? "" : ", without threads");
}
void PrintTo(Mode mode, std::ostream* out) { *out << ModeName(mode); }

// Whether `now` is what the batch leaves of a page that it wrote part way:
// after a failure, the first bytes of `replaced` (the rest cut off); after a
// kill, possibly still followed by what `original` holds after them.
bool WrittenPartWay(const std::string& now, const std::string& original,
                    const std::string& replaced, bool killed) {
  if (now.empty()) return false;
  if (replaced.starts_with(now)) return true;
  if (!killed) return false;
  std::size_t k = 0;
  while (k < now.size() && k < replaced.size() && now[k] == replaced[k]) ++k;
  for (; k > 0; --k)
    if (k < original.size() && now.size() == original.size() &&
        now.compare(k, std::string::npos, original, k) == 0)
      return true;
  return false;
}

// A fresh folder with the pages and the user's own two.html.bak.
class Site {
 public:
  explicit Site(Mode mode) : mode_(mode) {
    for (const Page& page : Pages()) WriteFile(dir_ / page.name, page.original);
    WriteFile(dir_ / "two.html.bak", kUserBackup);
  }
  std::string path(const std::string& name) const { return dir_ / name; }
  const std::string& dir() const { return dir_.path(); }
  bool HasScratchCopy(const std::string& page) const {
    for (const auto& entry : std::filesystem::directory_iterator(dir()))
      if (entry.path().filename().string().starts_with(page + ".bak") &&
          entry.path().filename() != "two.html.bak")
        return true;
    return false;
  }

  std::vector<std::string> Env(const std::vector<std::string>& env) const {
    std::vector<std::string> full = {"LD_PRELOAD=" FAULT_SHIM, "QUILLANE_FAULT_DIR=" + dir()};
    if (mode_.scratch == Scratch::kTemporaryName) full.push_back("QUILLANE_FAULT_NO_TMPFILE=1");
    if (!mode_.threads) full.push_back("QUILLANE_FAULT_NO_THREADS=1");
    full.insert(full.end(), env.begin(), env.end());
    return full;
  }

  // A run of the batch over the pages; `journaled`: with its journal in
  // the folder "journal" beside them.
  // `keep_going`: going on past failing pages, saying each in JSON.
  testing::ProcessResult Run(const std::vector<std::string>& env, bool journaled = false,
                             bool keep_going = false) const {
    std::vector<std::string> argv = {QUILLANE_BATCH, "--group-size", std::to_string(mode_.group),
                                     std::string("--flush=") + mode_.flush, "--find", kFind,
                                     "--replace", kNotice};
    if (journaled) argv.insert(argv.begin() + 1, {"--journal", journal()});
    if (keep_going) argv.insert(argv.begin() + 1, {"--keep-going", "--json"});
    for (const Page& page : Pages()) argv.push_back(path(page.name));
    return RunProcess(argv, Env(env));
  }
  std::string journal() const { return dir_ / "journal"; }
  // An undo of the pages in one group, or (pages taken one at a time) in
  // groups of one page: an undo's groups are as small as its open-file
  // limit asks, one page under 97 descriptors.
  testing::ProcessResult Undo(const std::vector<std::string>& env) const {
    const std::string limit = mode_.group == 1 ? "ulimit -n 96 && " : "";
    return RunProcess({"/bin/sh", "-c", limit + "exec \"$0\" --undo \"$1\"", QUILLANE_BATCH, journal()},
                      Env(env));
  }

  // Empty when every page holds its original bytes.
  std::string CheckOriginals() const {
    std::ostringstream broken;
    for (const Page& page : Pages())
      if (ReadFile(path(page.name)) != page.original) broken << page.name << " is not its original; ";
    return broken.str();
  }

  // Empty when what an undo that failed or was killed left keeps the
  // promise: each page as the run left it, restored, or written back part
  // way with its complete scratch copy (what the run left) beside it; no
  // scratch copy that is not complete.
  std::string CheckUndoPromise(bool killed) const {
    std::ostringstream broken;
    for (const Page& page : Pages()) {
      bool beside = false;
      for (const auto& entry : std::filesystem::directory_iterator(dir())) {
        const std::string name = entry.path().filename().string();
        if (name == "two.html.bak" || !name.starts_with(page.name + ".")) continue;
        if (name.starts_with(page.name + ".partial") && killed) continue;
        beside = true;
        if (ReadFile(entry.path()) != page.replaced) broken << name << " is not complete; ";
      }
      const std::string now = ReadFile(path(page.name));
      if (now == page.replaced || now == page.original) continue;
      if (!beside) broken << page.name << ": written part way, no scratch copy; ";
      if (!WrittenPartWay(now, page.replaced, page.original, killed))
        broken << page.name << ": neither as the run left it, nor restored, nor as written so far; ";
    }
    if (ReadFile(path("two.html.bak")) != kUserBackup) broken << "the user's backup changed; ";
    return broken.str();
  }

  // Empty when the promise holds; otherwise what broke it. `killed`: the
  // program died, so a scratch copy may stand beside a page not yet written
  // (between its naming and the first write), and a temporary that says it
  // is incomplete may be left.
  std::string CheckPromise(bool killed) const {
    std::ostringstream broken;
    std::map<std::string, int> scratch_copies, partials;  // by page name
    for (const auto& entry : std::filesystem::directory_iterator(dir())) {
      const std::string name = entry.path().filename().string();
      if (name == "two.html.bak" || name == "journal") continue;
      bool known = false;
      for (const Page& page : Pages()) {
        if (name == page.name) known = true;
        if (name.starts_with(page.name + ".bak")) {
          known = true;
          ++scratch_copies[page.name];
          if (ReadFile(entry.path().string()) != page.pass_one)
            broken << name << " bears a scratch copy's name but is not complete; ";
        }
        if (name.starts_with(page.name + ".partial")) {
          known = true;
          ++partials[page.name];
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
      const int scratch = scratch_copies[page.name];
      const bool beside = scratch > 0 || partials[page.name] > 0;
      if (scratch > 1) broken << page.name << ": " << scratch << " scratch copies; ";
      if (partials[page.name] > 0 && !(killed && now == page.original))
        broken << page.name << ": a temporary left beside a page that was written to; ";
      if (failed_before) {
        // A kill in a group: pages of the group not yet written may have
        // their scratch copies (complete, or temporaries that say they are
        // not) beside them.
        const bool group_kill = killed && mode_.group > 1;
        if (now != page.original || (beside && !group_kill))
          broken << page.name << ": touched after the failure; ";
        continue;
      }
      if (now == page.replaced) continue;
      failed_before = true;
      if (now == page.original) {
        if (scratch > 0 && !killed) broken << page.name << ": scratch copy beside an intact page; ";
        continue;
      }
      if (scratch == 0) broken << page.name << ": written part way, no scratch copy; ";
      if (!WrittenPartWay(now, page.original, page.replaced, killed))
        broken << page.name << ": neither old, nor new, nor as written so far ("
               << now.size() << " bytes); ";
    }
    return broken.str();
  }

 private:
  Mode mode_;
  TempDir dir_;
};

// The operations the batch makes on the site, as the shim traces them, with
// the site's folder written as DIR.
// With `env`, of a run with those settings (a fault injected); with
// `keep_going`, of a run that goes on past failing pages.
std::vector<std::string> TraceOperations(Mode mode, std::vector<std::string> env = {},
                                         bool keep_going = false) {
  Site site(mode);
  TempDir trace_dir;
  const std::string trace = trace_dir / "trace";
  const bool plain = env.empty();
  env.push_back("QUILLANE_FAULT_TRACE=" + trace);
  const auto result = site.Run(env, false, keep_going);
  if (plain) {
    EXPECT_EQ(result.exit_code, 0) << result.err;
  }
  std::vector<std::string> operations;
  std::istringstream lines(ReadFile(trace));
  for (std::string line; std::getline(lines, line);) {
    for (std::size_t at; (at = line.find(site.dir())) != std::string::npos;)
      line.replace(at, site.dir().size(), "DIR");
    operations.push_back(line.substr(line.find(' ') + 1));
  }
  return operations;
}

// Operation `n` (from 1) of a trace named by what it is, for
// QUILLANE_FAULT_OP: a number would name another operation in another run,
// where the removals of a group and the next group's first pass interleave
// otherwise.
std::string NamedOperation(const std::vector<std::string>& operations, std::size_t n,
                           const std::string& dir) {
  const std::string& operation = operations[n - 1];
  const auto k = std::count(operations.begin(), operations.begin() + static_cast<long>(n), operation);
  std::string named = operation;
  named.replace(named.find(" DIR") + 1, 3, dir);
  return "QUILLANE_FAULT_OP=" + named + "#" + std::to_string(k);
}

// Whether operation `n` (from 1) is the flush of a folder that a group's
// finished scratch copies were just removed from: the last namings or
// removals before it are removals from that folder.
bool FlushAfterRemovals(const std::vector<std::string>& operations, std::size_t n) {
  const std::string& operation = operations[n - 1];
  if (!operation.starts_with("flush ")) return false;
  const std::string folder = operation.substr(6);
  for (std::size_t i = n - 1; i-- > 0;) {
    const std::string& before = operations[i];
    if (before.starts_with("link ") || before.starts_with("rename ")) return false;
    if (before.starts_with("unlink " + folder + "/") && before.find('/', 7 + folder.size() + 1) == std::string::npos)
      return true;
  }
  return false;
}

// Only the removal of a scratch copy may fail without failing the run, the
// flush of its folder after it (the copy is gone as far as anyone can see),
// and the close of a folder once it is flushed (which has nothing left to
// report).
bool MayFailWithoutFailingTheRun(const std::vector<std::string>& operations, std::size_t n) {
  return operations[n - 1].starts_with("unlink ") || operations[n - 1] == "close DIR" ||
         FlushAfterRemovals(operations, n);
}

bool AllReplaced(const Site& site) {
  for (const Page& page : Pages())
    if (ReadFile(site.path(page.name)) != page.replaced) return false;
  return true;
}

class FaultSweep : public ::testing::TestWithParam<Mode> {};
INSTANTIATE_TEST_SUITE_P(Modes, FaultSweep,
                         ::testing::Values(Mode{Scratch::kUnnamed, 1}, Mode{Scratch::kUnnamed, 2},
                                           Mode{Scratch::kTemporaryName, 1},
                                           Mode{Scratch::kTemporaryName, 2},
                                           Mode{Scratch::kUnnamed, 2, "file-system"},
                                           Mode{Scratch::kUnnamed, 2, "each-file", false}),
                         [](const auto& info) {
                           return std::string(info.param.scratch == Scratch::kUnnamed ? "Unnamed"
                                                                                      : "TemporaryName") +
                                  "InGroupsOf" + std::to_string(info.param.group) +
                                  (std::string(info.param.flush) == "each-file" ? "" : "FlushingFileSystems") +
                                  (info.param.threads ? "" : "WithoutThreads");
                         });

TEST_P(FaultSweep, EveryOperationFailingKeepsThePromise) {
  const std::vector<std::string> operations = TraceOperations(GetParam());
  ASSERT_GT(operations.size(), 60u);
  const std::vector<std::pair<int, std::string>> errors = {
      {EIO, "I/O error 5 (Input/output error)"},
      {ENOSPC, "I/O error 28 (No space left on device)"},
      {EACCES, "File access denied"}};
  int runs = 0;
  for (const auto& [error, message] : errors) {
    for (std::size_t n = 1; n <= operations.size(); ++n, ++runs) {
      Site site(GetParam());
      const auto result = site.Run({NamedOperation(operations, n, site.dir()),
                                    "QUILLANE_FAULT_ERRNO=" + std::to_string(error)});
      const std::string where = "failing " + operations[n - 1] + " with " + message;
      EXPECT_EQ(site.CheckPromise(false), "") << where;
      if (result.exit_code == 0) {
        EXPECT_TRUE(MayFailWithoutFailingTheRun(operations, n)) << where;
        EXPECT_TRUE(AllReplaced(site)) << where;
        // Removals run side by side: which one the fault hit may differ
        // from the traced run.
        if (operations[n - 1].starts_with("unlink ")) {
          EXPECT_TRUE(result.err.starts_with("quillane-batch: warning: " + site.dir() + "/") &&
                      result.err.find(".bak") != std::string::npos &&
                      result.err.ends_with(": the finished scratch copy could not be removed "
                                           "(the page is rewritten; delete it)\n"))
              << where << ": " << result.err;
        }
        continue;
      }
      EXPECT_EQ(result.exit_code, 1) << where;
      EXPECT_EQ(result.err.rfind("quillane-batch: " + site.dir(), 0), 0u) << where;
      // A page left written part way names its complete scratch copy.
      const std::string kept = "; its complete text is in ";
      const std::size_t at = result.err.find(": " + message);
      ASSERT_NE(at, std::string::npos) << where << ": " << result.err;
      const std::string rest = result.err.substr(at + 2 + message.size());
      bool any_kept = false;
      for (const Page& page : Pages()) any_kept = any_kept || site.HasScratchCopy(page.name);
      EXPECT_EQ(rest != "\n", any_kept) << where << ": " << result.err;
      if (rest != "\n") {
        ASSERT_EQ(rest.rfind(kept, 0), 0u) << where << ": " << result.err;
        const std::string scratch = rest.substr(kept.size(), rest.size() - kept.size() - 1);
        EXPECT_TRUE(std::filesystem::exists(scratch)) << where << ": " << result.err;
      }
      // A page whose flush failed may not be on the disk: its complete
      // scratch copy stays beside it.
      for (const Page& page : Pages()) {
        if (result.err.rfind("quillane-batch: " + site.path(page.name) + ": ", 0) == 0 &&
            operations[n - 1] == "flush DIR/" + page.name) {
          EXPECT_TRUE(site.HasScratchCopy(page.name)) << where;
        }
      }
    }
  }
  std::printf("%s: injected faults: %d\n", ModeName(GetParam()).c_str(), runs);
}

// Going on past failing pages: each page that failed is said, on standard
// error and in the JSON (with the scratch copy it keeps, if any), and left
// as the protocol leaves a failing page; every other page is rewritten,
// with nothing beside it; exit 1 when any page failed.
std::string CheckKeptGoing(const Site& site, const testing::ProcessResult& result) {
  std::ostringstream broken;
  std::size_t failed = 0;
  for (const Page& page : Pages()) {
    const std::string record = "{\"type\":\"page\",\"path\":\"" + site.path(page.name) + "\",";
    const std::size_t said = result.out.find(record);
    if (said == std::string::npos) broken << page.name << ": not said; ";
    const std::string line = result.out.substr(said, result.out.find('\n', said) - said);
    const std::string now = ReadFile(site.path(page.name));
    bool beside = false;
    for (const auto& entry : std::filesystem::directory_iterator(site.dir())) {
      const std::string name = entry.path().filename().string();
      if (name == "two.html.bak" || !name.starts_with(page.name + ".bak")) continue;
      beside = true;
      if (ReadFile(entry.path()) != page.pass_one) broken << name << " is not complete; ";
    }
    if (line.find("\"status\":\"failed\"") == std::string::npos) {
      if (now != page.replaced) broken << page.name << ": not failed, but not rewritten; ";
      if (beside && line.find("\"scratch_copy_left\":null") != std::string::npos)
        broken << page.name << ": a scratch copy beside it, unsaid; ";
      continue;
    }
    ++failed;
    if (beside != (line.find("\"scratch_copy\":null") == std::string::npos))
      broken << page.name << ": its scratch copy " << (beside ? "unsaid" : "said, not there") << "; ";
    // A page whose close failed once it was on the disk is new, and keeps
    // no scratch copy.
    if (now == page.original) {
      if (beside) broken << page.name << ": scratch copy beside an intact page; ";
    } else if (!beside) {
      if (now != page.replaced) broken << page.name << ": changed, no scratch copy; ";
    } else if (now != page.replaced && !WrittenPartWay(now, page.original, page.replaced, false)) {
      broken << page.name << ": neither old, nor new, nor as written so far; ";
    }
  }
  std::size_t lines = 0;
  std::istringstream err(result.err);
  for (std::string line; std::getline(err, line);) lines += !line.starts_with("quillane-batch: warning: ");
  if (lines != failed) broken << lines << " failures said for " << failed << " pages; ";
  if (ReadFile(site.path("two.html.bak")) != kUserBackup) broken << "the user's backup changed; ";
  if (result.exit_code != (failed > 0 ? 1 : 0)) broken << "exit " << result.exit_code << "; ";
  return broken.str();
}

TEST_P(FaultSweep, EveryOperationFailingWhileGoingOnRewritesTheOtherPages) {
  const std::vector<std::string> operations = TraceOperations(GetParam());
  int runs = 0, failed = 0;
  for (std::size_t n = 1; n <= operations.size(); ++n, ++runs) {
    Site site(GetParam());
    const auto result = site.Run({NamedOperation(operations, n, site.dir())}, false, true);
    EXPECT_EQ(CheckKeptGoing(site, result), "")
        << "failing " << operations[n - 1] << ": " << result.err << result.out;
    failed += result.exit_code != 0;
    // Journaled, the run is undone to the originals, the pages taken again
    // after a failure too.
    Site journaled(GetParam());
    journaled.Run({NamedOperation(operations, n, journaled.dir())}, true, true);
    const auto undo = journaled.Undo({});
    EXPECT_EQ(journaled.CheckOriginals(), "") << "failing " << operations[n - 1] << ": " << undo.err;
  }
  EXPECT_GT(failed, runs / 2);
  std::printf("%s: going on past %d injected faults\n", ModeName(GetParam()).c_str(), runs);
}

TEST_P(FaultSweep, KillAtEveryOperationKeepsThePromise) {
  const std::vector<std::string> operations = TraceOperations(GetParam());
  for (std::size_t n = 1; n <= operations.size(); ++n) {
    Site site(GetParam());
    const auto result =
        site.Run({NamedOperation(operations, n, site.dir()), "QUILLANE_FAULT_ACTION=kill"});
    EXPECT_EQ(result.signal, SIGKILL) << operations[n - 1];
    EXPECT_EQ(site.CheckPromise(true), "") << "killed at " << operations[n - 1];
  }
  std::printf("%s: kills: %zu\n", ModeName(GetParam()).c_str(), operations.size());
}

// The index of the first `operation` at or after `from` (before `to`);
// npos when there is none.
std::size_t Find(const std::vector<std::string>& operations, const std::string& operation,
                 std::size_t from = 0, std::size_t to = std::string::npos) {
  for (std::size_t i = from; i < operations.size() && i < to; ++i)
    if (operations[i] == operation) return i;
  return std::string::npos;
}

// The same, searching backwards from just before `before`.
std::size_t FindBefore(const std::vector<std::string>& operations, const std::string& operation,
                       std::size_t before) {
  for (std::size_t i = std::min(before, operations.size()); i-- > 0;)
    if (operations[i] == operation) return i;
  return std::string::npos;
}

// Where `page`'s scratch copy gets its name.
std::size_t NamingOf(const std::vector<std::string>& operations, const std::string& scratch) {
  const std::size_t link = Find(operations, "link DIR/" + scratch);
  return link != std::string::npos ? link : Find(operations, "rename DIR/" + scratch);
}

// Runs with a journal, and undoing them, under every fault and kill.
class JournalSweep : public ::testing::TestWithParam<Mode> {};
INSTANTIATE_TEST_SUITE_P(Modes, JournalSweep,
                         ::testing::Values(Mode{Scratch::kUnnamed, 1}, Mode{Scratch::kUnnamed, 2},
                                           Mode{Scratch::kTemporaryName, 2},
                                           Mode{Scratch::kUnnamed, 2, "each-file", false}),
                         [](const auto& info) {
                           return std::string(info.param.scratch == Scratch::kUnnamed ? "Unnamed"
                                                                                      : "TemporaryName") +
                                  "InGroupsOf" + std::to_string(info.param.group) +
                                  (info.param.threads ? "" : "WithoutThreads");
                         });

// The operations of a journaled run, or of the undo of one, with the
// site's folder written as DIR.
std::vector<std::string> TraceJournaled(Mode mode, bool undo) {
  Site site(mode);
  TempDir trace_dir;
  const std::vector<std::string> trace = {"QUILLANE_FAULT_TRACE=" + trace_dir / "trace"};
  const auto run = site.Run(undo ? std::vector<std::string>{} : trace, true);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  if (undo) {
    const auto result = site.Undo(trace);
    EXPECT_EQ(result.exit_code, 0) << result.err;
  }
  std::vector<std::string> operations;
  std::istringstream lines(ReadFile(trace_dir / "trace"));
  for (std::string line; std::getline(lines, line);) {
    for (std::size_t at; (at = line.find(site.dir())) != std::string::npos;)
      line.replace(at, site.dir().size(), "DIR");
    operations.push_back(line.substr(line.find(' ') + 1));
  }
  return operations;
}

// After every failure and every kill of a journaled run, the promise holds,
// and --undo gives every page its exact original back.
TEST_P(JournalSweep, EveryFaultOrKillOfARunIsUndoneToTheOriginals) {
  const std::size_t count = TraceJournaled(GetParam(), false).size();
  ASSERT_GT(count, 80u);
  for (const std::string action : {"fail", "kill"}) {
    for (std::size_t n = 1; n <= count; ++n) {
      Site site(GetParam());
      const std::string where = action + " at operation " + std::to_string(n) + " of " + std::to_string(count);
      site.Run({"QUILLANE_FAULT_AT=" + std::to_string(n), "QUILLANE_FAULT_ACTION=" + action}, true);
      EXPECT_EQ(site.CheckPromise(action == "kill"), "") << where;
      const auto undo = site.Undo({});
      EXPECT_EQ(site.CheckOriginals(), "") << where << ": " << undo.err;
    }
  }
}

// A page's journal copy, its line in the manifest and the journal's folder
// reach the disk before the page is written; the lines that say it is
// written reach it before its scratch copy goes.
TEST_P(JournalSweep, TheJournalReachesTheDiskBeforeItsPage) {
  const std::vector<std::string> ops = TraceJournaled(GetParam(), false);
  const std::string manifest = "DIR/journal/journal";
  for (std::size_t k = 0; k < Pages().size(); ++k) {
    const std::string page = "DIR/" + Pages()[k].name;
    const std::size_t first_write = Find(ops, "write " + page);
    ASSERT_NE(first_write, std::string::npos) << page;
    const std::size_t last_read = FindBefore(ops, "read " + page, first_write);
    EXPECT_LT(Find(ops, "flush DIR/journal/copies", last_read), first_write) << page << ": its copy is not on the disk";
    const std::size_t line_written = Find(ops, "write " + manifest, last_read);
    EXPECT_LT(Find(ops, "flush " + manifest, line_written), first_write) << page << ": its line is not on the disk";
    EXPECT_LT(Find(ops, "flush DIR/journal", line_written), first_write) << page << ": the journal's folder";
    // So is every line before its first write (the one that says the page
    // may be written from now on among them).
    const std::size_t last_line = FindBefore(ops, "write " + manifest, first_write);
    EXPECT_LT(Find(ops, "flush " + manifest, last_line), first_write) << page << ": a line before it is not on the disk";
    // The line that says it is written follows its flush.
    const std::size_t removal = Find(ops, "unlink DIR/" + Pages()[k].name + ".bak", first_write);
    const std::size_t page_flush = Find(ops, "flush " + page, Find(ops, "truncate " + page, first_write));
    const std::size_t committed = Find(ops, "write " + manifest, page_flush);
    EXPECT_LT(committed, removal) << page;
    EXPECT_LT(Find(ops, "flush " + manifest, committed), removal) << page << ": it is written, on the disk";
  }
}

// The lines that say a group's pages are written are flushed while the
// next group goes on, but before any of the group's scratch copies goes:
// when that flush fails, the run stops with every page of the group
// rewritten beside its complete scratch copy, and undo still restores all.
TEST_P(JournalSweep, AFailingFlushOfTheWrittenLinesRemovesNoScratchCopy) {
  const std::vector<std::string> ops = TraceJournaled(GetParam(), false);
  const std::string manifest = "DIR/journal/journal";
  for (const Page& page : Pages()) {
    const std::size_t page_flush = Find(ops, "flush DIR/" + page.name);
    const std::size_t lines_flush = Find(ops, "flush " + manifest, page_flush);
    ASSERT_NE(lines_flush, std::string::npos) << page.name;
    Site site(GetParam());
    const auto result = site.Run({NamedOperation(ops, lines_flush + 1, site.dir())}, true);
    EXPECT_EQ(result.exit_code, 1) << page.name << ": " << result.err;
    EXPECT_EQ(ReadFile(site.path(page.name)), page.replaced) << page.name;
    EXPECT_TRUE(site.HasScratchCopy(page.name)) << page.name << ": its scratch copy went";
    EXPECT_EQ(site.CheckPromise(false), "") << page.name;
    site.Undo({});
    EXPECT_EQ(site.CheckOriginals(), "") << page.name;
  }
}

// Undo writes each page back through the same flushes as the batch, its
// marks flushed with them: the scratch copy's data, then its name, then its
// folder with the mark that says the page is being written back, then the
// page, then the mark that says it is restored, then the copy's removal and
// its folder.
TEST_P(JournalSweep, UndoFlushesComeInTheOrderThatKeepsEveryPageSafe) {
  const std::vector<std::string> ops = TraceJournaled(GetParam(), true);
  const std::string manifest = "DIR/journal/journal";
  const std::map<std::string, std::string> scratch_names = {
      {"one.html", "one.html.bak"}, {"two.html", "two.html.bak.1"}, {"three.htm", "three.htm.bak"}};
  for (const auto& [page, scratch] : scratch_names) {
    const std::size_t named = NamingOf(ops, scratch);
    ASSERT_NE(named, std::string::npos) << page;
    const std::string temporary =
        GetParam().scratch == Scratch::kUnnamed ? "DIR/<unnamed>" : "DIR/" + page + ".partial";
    const std::size_t last_scratch_write = FindBefore(ops, "write " + temporary, named);
    const std::size_t scratch_flush = Find(ops, "flush " + temporary, last_scratch_write, named);
    const std::size_t folder_flush = Find(ops, "flush DIR", named);
    const std::size_t first_page_write = Find(ops, "write DIR/" + page, named);
    const std::size_t marked = FindBefore(ops, "write " + manifest, first_page_write);
    const std::size_t mark_flush = Find(ops, "flush " + manifest, marked, first_page_write);
    const std::size_t cut = Find(ops, "truncate DIR/" + page, first_page_write);
    const std::size_t page_flush = Find(ops, "flush DIR/" + page, cut);
    const std::size_t restored = Find(ops, "write " + manifest, page_flush);
    const std::size_t removal = Find(ops, "unlink DIR/" + scratch, named);
    const std::size_t restored_flush = Find(ops, "flush " + manifest, restored, removal);
    const std::size_t removal_flush = Find(ops, "flush DIR", removal);
    const std::vector<std::pair<std::size_t, std::string>> order = {
        {last_scratch_write, "scratch written"}, {scratch_flush, "scratch flushed"},
        {named, "scratch named"},                {folder_flush, "folder flushed"},
        {first_page_write, "page written"},      {cut, "page cut to length"},
        {page_flush, "page flushed"},            {restored, "marked restored"},
        {restored_flush, "its mark flushed"},    {removal, "scratch removed"},
        {removal_flush, "its removal flushed"}};
    for (std::size_t i = 0; i < order.size(); ++i) {
      EXPECT_NE(order[i].first, std::string::npos) << page << ": no step '" << order[i].second << "'";
      if (i > 0) {
        EXPECT_LT(order[i - 1].first, order[i].first) << page << ": " << order[i].second;
      }
    }
    EXPECT_NE(mark_flush, std::string::npos) << page << ": its mark is not on the disk before it is written";
  }
}

// Every operation of an undo failing, or killed there: the pages are as the
// run left them, restored, or written back part way with their complete
// scratch copies; a second undo then restores every page.
TEST_P(JournalSweep, EveryFaultOrKillOfAnUndoKeepsThePromiseAndCanBeRetried) {
  const std::size_t count = TraceJournaled(GetParam(), true).size();
  ASSERT_GT(count, 40u);
  for (const std::string action : {"fail", "kill"}) {
    for (std::size_t n = 1; n <= count; ++n) {
      Site site(GetParam());
      const std::string where = action + " at operation " + std::to_string(n) + " of the undo";
      ASSERT_EQ(site.Run({}, true).exit_code, 0);
      const auto failed = site.Undo({"QUILLANE_FAULT_AT=" + std::to_string(n), "QUILLANE_FAULT_ACTION=" + action});
      EXPECT_EQ(site.CheckUndoPromise(action == "kill"), "") << where << ": " << failed.err;
      const auto retry = site.Undo({});
      EXPECT_EQ(site.CheckOriginals(), "") << where << ": " << failed.err << retry.err;
      // Once the last page is marked restored, there is nothing left.
      const bool nothing_left = retry.err.ends_with(": The run was undone already\n");
      if (failed.exit_code != 0 || failed.signal != 0) {
        EXPECT_TRUE(retry.exit_code == 0 || nothing_left) << where << ": " << failed.err << retry.err;
      }
    }
  }
}

TEST_P(FaultSweep, FlushesComeInTheOrderThatKeepsEveryPageSafe) {
  const std::vector<std::string> ops = TraceOperations(GetParam());
  const std::map<std::string, std::string> scratch_names = {
      {"one.html", "one.html.bak"}, {"two.html", "two.html.bak.1"}, {"three.htm", "three.htm.bak"}};
  for (const auto& [page, scratch] : scratch_names) {
    const std::size_t opened = Find(ops, "open DIR/" + page);
    const std::size_t named = NamingOf(ops, scratch);
    ASSERT_NE(named, std::string::npos) << page;
    // What pass one wrote into: the unnamed file or the temporary name.
    const std::string temporary =
        GetParam().scratch == Scratch::kUnnamed ? "DIR/<unnamed>" : "DIR/" + page + ".partial";
    const std::size_t last_scratch_write = FindBefore(ops, "write " + temporary, named);
    // Flushing a whole file system flushes any file of it.
    const bool whole = std::string(GetParam().flush) == "file-system";
    const auto flush = [&](const std::string& file, std::size_t from, std::size_t to) {
      for (std::size_t i = from; i < ops.size() && i < to; ++i)
        if (ops[i] == "flush " + file || (whole && ops[i].starts_with("syncfs "))) return i;
      return std::string::npos;
    };
    const std::size_t scratch_flush = flush(temporary, last_scratch_write, named);
    const std::size_t folder_flush = flush("DIR", named, std::string::npos);
    const std::size_t first_page_write = Find(ops, "write DIR/" + page, opened);
    const std::size_t cut = Find(ops, "truncate DIR/" + page, first_page_write);
    const std::size_t page_flush = flush("DIR/" + page, cut, std::string::npos);
    const std::size_t removal = Find(ops, "unlink DIR/" + scratch, named);
    // Its folder flushed after the removal, so that the copy never comes back.
    const std::size_t removal_flush = flush("DIR", removal, std::string::npos);
    const std::vector<std::pair<std::size_t, std::string>> order = {
        {opened, "page opened"},           {last_scratch_write, "scratch written"},
        {scratch_flush, "scratch flushed"}, {named, "scratch named"},
        {folder_flush, "folder flushed"},  {first_page_write, "page written"},
        {cut, "page cut to length"},       {page_flush, "page flushed"},
        {removal, "scratch removed"},      {removal_flush, "its removal flushed"}};
    for (std::size_t i = 0; i < order.size(); ++i) {
      EXPECT_NE(order[i].first, std::string::npos) << page << ": no step '" << order[i].second << "'";
      if (i > 0) {
        EXPECT_LT(order[i - 1].first, order[i].first) << page << ": " << order[i].second;
      }
    }
  }
}

// A folder's flush is fsync (which flushes its entries), a file's
// fdatasync; a flush of a whole file system is followed by the flush of
// the same file, which asks the disk to empty its cache.
TEST_P(FaultSweep, FoldersAreFlushedByFsyncAndFilesByFdatasync) {
  const std::vector<std::string> ops = TraceOperations(GetParam(), {"QUILLANE_FAULT_SYNC_KINDS=1"});
  std::size_t folders = 0, files = 0;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const std::string path = ops[i].substr(ops[i].find(' ') + 1);
    EXPECT_NE(ops[i].rfind("flush ", 0), 0u) << ops[i];
    if (ops[i].starts_with("fsync ")) {
      ++folders;
      EXPECT_EQ(path, "DIR") << "fsync of a file: " << ops[i];
    }
    if (ops[i].starts_with("fdatasync ")) {
      ++files;
      EXPECT_NE(path, "DIR") << "fdatasync of a folder: " << ops[i];
    }
    if (ops[i].starts_with("syncfs ")) {
      std::size_t next = i + 1;
      while (next < ops.size() && !ops[next].ends_with(" " + path)) ++next;
      const std::string own_flush = (path == "DIR" ? "fsync " : "fdatasync ") + path;
      EXPECT_TRUE(next < ops.size() && ops[next] == own_flush) << "no " << own_flush << " after " << ops[i];
    }
  }
  EXPECT_GT(folders, 0u);
  EXPECT_GT(files, 0u);
}

TEST_P(FaultSweep, AFilePlantedAtTheScratchNameNeverReachesThePage) {
  const std::vector<std::string> operations = TraceOperations(GetParam());
  const std::size_t at = NamingOf(operations, "one.html.bak") + 2;  // the operation after it
  for (const std::string action : {"replace:", "symlink:"}) {
    Site site(GetParam());
    const auto result = site.Run({"QUILLANE_FAULT_AT=" + std::to_string(at),
                                  "QUILLANE_FAULT_ACTION=" + action + site.path("one.html.bak")});
    EXPECT_EQ(result.exit_code, 0) << action << result.err;
    EXPECT_TRUE(AllReplaced(site)) << action << " at " << operations[at - 1];
    if (action == "symlink:") {
      EXPECT_EQ(ReadFile(site.path("one.html.bak.secret")), "a private file\r\n");
    }
  }
}

TEST_P(FaultSweep, PageDeletedOrReplacedBetweenThePassesIsLeftAlone) {
  const std::vector<std::string> operations = TraceOperations(GetParam());
  const std::size_t at = NamingOf(operations, "one.html.bak") + 2;
  const Page& page = Pages()[0];
  {
    Site site(GetParam());
    const auto result = site.Run({"QUILLANE_FAULT_AT=" + std::to_string(at),
                                  "QUILLANE_FAULT_ACTION=unlink:" + site.path(page.name)});
    EXPECT_EQ(result.err, "quillane-batch: " + site.path(page.name) + ": File not found\n");
    EXPECT_FALSE(std::filesystem::exists(site.path(page.name))) << "a deleted page came back";
    EXPECT_FALSE(std::filesystem::exists(site.path(page.name + ".bak")));
  }
  {
    Site site(GetParam());
    const auto result = site.Run({"QUILLANE_FAULT_AT=" + std::to_string(at),
                                  "QUILLANE_FAULT_ACTION=replace:" + site.path(page.name)});
    EXPECT_EQ(result.err, "quillane-batch: " + site.path(page.name) +
                              ": I/O error 32 (in use by another program)\n");
    EXPECT_EQ(ReadFile(site.path(page.name)), "a different file\r\n");
    EXPECT_FALSE(std::filesystem::exists(site.path(page.name + ".bak")));
  }
}

// The operations of a run as the shim traces them, numbered from 1.
std::vector<std::string> Traced(const std::vector<std::string>& argv, std::vector<std::string> env) {
  TempDir trace_dir;
  env.push_back("QUILLANE_FAULT_TRACE=" + trace_dir / "trace");
  RunProcess(argv, env);
  std::vector<std::string> operations;
  std::istringstream lines(ReadFile(trace_dir / "trace"));
  for (std::string line; std::getline(lines, line);) operations.push_back(line.substr(line.find(' ') + 1));
  return operations;
}

// A page large enough to be written behind on threads of their own: every
// read and write of it past its first blocks failing, or the program killed
// there, leaves it as on a small page: old with no scratch copy (killed:
// perhaps its complete one), new, or written part way with its complete
// scratch copy beside it.
TEST(LargePage, AFaultOrKillPastItsFirstBlocksKeepsThePromise) {
  std::string original;
  for (int i = 0; original.size() < kWrittenBehindFrom + 12 * kIoBufferSize; ++i)
    original += i % 7 == 0 ? "<p>(c) 2002 Acme</p>\r\n" : (i % 11 == 0 ? "lone\r" : "<li>item</li>\r\n");
  TempDir expected;
  WriteFile(expected / "in", original);
  const std::string pass_one = testing::CopyStreaming(expected / "in", expected / "one", kFind, kNotice);
  const std::string replaced = testing::CopyStreaming(expected / "one", expected / "two", kFind, kNotice);
  const auto run = [&](const TempDir& dir, std::vector<std::string> env) {
    WriteFile(dir / "big.html", original);
    env.insert(env.begin(), {"LD_PRELOAD=" FAULT_SHIM, "QUILLANE_FAULT_DIR=" + dir.path()});
    return RunProcess({QUILLANE_BATCH, "--find", kFind, "--replace", kNotice, dir / "big.html"}, env);
  };
  TempDir traced;
  std::vector<std::string> operations;
  {
    TempDir trace_dir;
    ASSERT_EQ(run(traced, {"QUILLANE_FAULT_TRACE=" + trace_dir / "trace"}).exit_code, 0);
    std::istringstream lines(ReadFile(trace_dir / "trace"));
    for (std::string line; std::getline(lines, line);) operations.push_back(line.substr(line.find(' ') + 1));
  }
  // The reads and writes of the first blocks of each pass are made as on
  // any page.
  constexpr long kOnTheCallersThread = kWrittenBehindFrom / kIoBufferSize;
  std::map<std::string, long> seen;
  int runs = 0;
  for (std::string operation : operations) {
    const long k = ++seen[operation];
    if (!(operation.starts_with("read ") || operation.starts_with("write ")) || k <= kOnTheCallersThread) continue;
    for (const std::string action : {"fail", "kill"}) {
      ++runs;
      TempDir dir;
      std::string named = operation;
      named.replace(named.find(traced.path()), traced.path().size(), dir.path());
      const auto result = run(dir, {"QUILLANE_FAULT_OP=" + named + "#" + std::to_string(k),
                                    "QUILLANE_FAULT_ACTION=" + action});
      const bool killed = action == "kill";
      const std::string where = action + " at " + operation + " #" + std::to_string(k);
      EXPECT_EQ(killed ? result.signal : result.exit_code, killed ? SIGKILL : 1) << where << ": " << result.err;
      int scratch_copies = 0;
      for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (name == "big.html" || (killed && name.starts_with("big.html.partial"))) continue;
        ++scratch_copies;
        EXPECT_EQ(ReadFile(entry.path()), pass_one) << where << ": " << name << " is not complete";
      }
      const std::string now = ReadFile(dir / "big.html");
      if (now == original) {
        EXPECT_TRUE(scratch_copies == 0 || killed) << where << ": a scratch copy beside an intact page";
      } else if (now != replaced) {
        EXPECT_EQ(scratch_copies, 1) << where << ": written part way";
        EXPECT_TRUE(WrittenPartWay(now, original, replaced, killed)) << where << ": " << now.size() << " bytes";
      }
    }
  }
  EXPECT_GT(runs, 40);
}

// A journal folder that the run makes has its name on the disk before any
// page is written, also where it is not beside the pages.
TEST(JournalFolder, ItsNameReachesTheDiskBeforeAnyPage) {
  TempDir dir;
  std::filesystem::create_directory(dir / "site");
  std::filesystem::create_directory(dir / "keep");
  const std::string page = dir / "site/one.html";
  WriteFile(page, Pages()[0].original);
  const std::vector<std::string> ops = Traced(
      {QUILLANE_BATCH, "--journal", dir / "keep/journal", "--find", kFind, "--replace", kNotice, page},
      {"LD_PRELOAD=" FAULT_SHIM, "QUILLANE_FAULT_DIR=" + dir.path()});
  const std::size_t first_write = Find(ops, "write " + page);
  ASSERT_NE(first_write, std::string::npos);
  EXPECT_LT(Find(ops, "flush " + dir / "keep"), first_write);
}

// A failing flush of the journal during an undo stops it, naming every
// page not restored yet; a retry restores them.
TEST(UndoFailures, AFailingJournalFlushNamesThePagesNotRestored) {
  Site site(Mode{Scratch::kUnnamed, 2});
  ASSERT_EQ(site.Run({}, true).exit_code, 0);
  const auto failed = site.Undo({"QUILLANE_FAULT_OP=flush " + site.journal() + "/journal#1"});
  EXPECT_EQ(failed.exit_code, 1) << failed.err;
  EXPECT_NE(failed.err.find("not restored yet: "), std::string::npos) << failed.err;
  for (const Page& page : Pages()) {
    EXPECT_NE(failed.err.find(site.path(page.name)), std::string::npos) << failed.err;
    EXPECT_FALSE(site.HasScratchCopy(page.name)) << page.name;
  }
  const auto retry = site.Undo({});
  EXPECT_EQ(retry.exit_code, 0) << retry.err;
  EXPECT_EQ(site.CheckOriginals(), "");
}

// A page whose close fails once it is flushed is whole: it is restored,
// and no scratch copy stays beside it.
TEST(UndoFailures, APageWhoseCloseFailsAfterItsFlushIsRestored) {
  const std::string name = Pages()[0].name;
  std::size_t closes = 0;
  {
    Site traced(Mode{Scratch::kUnnamed, 2});
    ASSERT_EQ(traced.Run({}, true).exit_code, 0);
    const auto ops = Traced({QUILLANE_BATCH, "--undo", traced.journal()}, traced.Env({}));
    closes = std::count(ops.begin(), ops.end(), "close " + traced.path(name));
  }
  ASSERT_GT(closes, 0u);
  Site site(Mode{Scratch::kUnnamed, 2});
  ASSERT_EQ(site.Run({}, true).exit_code, 0);
  const auto undo = site.Undo({"QUILLANE_FAULT_OP=close " + site.path(name) + "#" + std::to_string(closes)});
  EXPECT_EQ(undo.exit_code, 0) << undo.err;
  EXPECT_EQ(site.CheckOriginals(), "");
  for (const Page& page : Pages()) EXPECT_FALSE(site.HasScratchCopy(page.name)) << page.name;
  EXPECT_EQ(site.Undo({}).err, "quillane-batch: " + site.journal() + ": The run was undone already\n");
}

// The number (from 1) of the first `operation`.
std::size_t NumberOf(const std::vector<std::string>& operations, const std::string& operation) {
  const std::size_t at = Find(operations, operation);
  EXPECT_NE(at, std::string::npos) << "no " << operation;
  return at + 1;
}

// Two failures in one group: the earlier page's is the one reported, and
// the promise holds. A page that fails its first pass while the group
// before it is still open completes that group first, whose failure wins.
TEST(Groups, TheEarlierOfTwoFailuresIsTheOneReported) {
  const Mode mode{Scratch::kUnnamed, 3, "each-file", false};
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"flush DIR/one.html", "flush DIR/three.htm"},
      {"open DIR/three.htm", "flush DIR/one.html"}};
  for (const auto& [first, second] : cases) {
    const std::string a = std::to_string(NumberOf(TraceOperations(mode), first));
    const std::string b = std::to_string(
        NumberOf(TraceOperations(mode, {"QUILLANE_FAULT_AT=" + a}), second));
    Site site(mode);
    const auto result = site.Run({"QUILLANE_FAULT_AT=" + a + "," + b});
    // The failing flush leaves the page's complete scratch copy, named.
    EXPECT_EQ(result.err, "quillane-batch: " + site.path("one.html") +
                              ": I/O error 5 (Input/output error); its complete text is in " +
                              site.path("one.html.bak") + "\n")
        << first << " and " << second;
    EXPECT_EQ(site.CheckPromise(false), "") << first << " and " << second;
  }
}

// Going on past a failing flush of a group's pages: each page after the
// failing one is finished only when its own flush succeeded (each-file: the
// group's fdatasync of it; file-system: one of its own after the failed
// syncfs), and is otherwise said as failed, its complete scratch copy kept.
// A failing flush of a folder fails every page in it.
TEST(Groups, GoingOnPastAFailingFlushFinishesOnlyThePagesOnTheDisk) {
  struct Case {
    Mode mode;
    std::string first, second;  // the second may be empty
    std::vector<std::string> failed, kept;  // pages failed; those keeping their scratch copies
  };
  const std::vector<Case> cases = {
      {{Scratch::kUnnamed, 3, "each-file", false}, "flush DIR/one.html", "", {"one.html"}, {"one.html"}},
      {{Scratch::kUnnamed, 3, "each-file", false}, "flush DIR/one.html", "flush DIR/two.html",
       {"one.html", "two.html"}, {"one.html", "two.html"}},
      {{Scratch::kUnnamed, 3, "file-system", false}, "syncfs DIR/one.html", "", {"one.html"}, {"one.html"}},
      {{Scratch::kUnnamed, 3, "file-system", false}, "syncfs DIR/one.html", "flush DIR/two.html",
       {"one.html", "two.html"}, {"one.html", "two.html"}},
      // A failing flush of their folder: no page there is written.
      {{Scratch::kUnnamed, 3, "each-file", false}, "flush DIR", "", {"one.html", "two.html", "three.htm"}, {}},
  };
  for (const Case& c : cases) {
    const std::string where = ModeName(c.mode) + ": " + c.first + " and " + c.second;
    std::string at = std::to_string(NumberOf(TraceOperations(c.mode), c.first));
    if (!c.second.empty()) {
      const std::vector<std::string> after = TraceOperations(c.mode, {"QUILLANE_FAULT_AT=" + at}, true);
      const std::size_t first = std::stoul(at);
      const auto later = std::find(after.begin() + static_cast<long>(first), after.end(), c.second);
      ASSERT_NE(later, after.end()) << where;
      at += "," + std::to_string(later - after.begin() + 1);
    }
    Site site(c.mode);
    const auto result = site.Run({"QUILLANE_FAULT_AT=" + at}, false, true);
    EXPECT_EQ(CheckKeptGoing(site, result), "") << where << ": " << result.err;
    for (const Page& page : Pages()) {
      const auto listed = [&](const std::vector<std::string>& names) {
        return std::find(names.begin(), names.end(), page.name) != names.end();
      };
      const std::size_t record = result.out.find("\"path\":\"" + site.path(page.name) + "\"");
      ASSERT_NE(record, std::string::npos) << where << ": " << page.name;
      const std::string line = result.out.substr(record, result.out.find('\n', record) - record);
      EXPECT_EQ(line.find("\"status\":\"failed\"") != std::string::npos, listed(c.failed))
          << where << ": " << line;
      EXPECT_EQ(site.HasScratchCopy(page.name), listed(c.kept)) << where << ": " << page.name;
    }
  }
}

// A site's folder swapped for a new one during a run, as an atomic deploy
// does: no file of the new folder is touched or removed, and no scratch copy
// stays in the old one. Swapped before the page is written, the page is
// refused as a replaced page is.
TEST(FolderSwap, NoFileOfTheNewFolderIsLostAndTheOldKeepsNoScratchCopy) {
  for (const bool before_writing : {true, false}) {
    TempDir root;
    const std::string site = root / "site";
    ::mkdir(site.c_str(), 0755);
    WriteFile(site + "/one.html", Pages()[0].original);
    const std::vector<std::string> argv = {QUILLANE_BATCH, "--find", kFind, "--replace", kNotice,
                                           site + "/one.html"};
    const std::vector<std::string> env = {"LD_PRELOAD=" FAULT_SHIM, "QUILLANE_FAULT_DIR=" + root.path()};
    const std::vector<std::string> operations = Traced(argv, env);
    WriteFile(site + "/one.html", Pages()[0].original);
    const std::size_t at = before_writing ? NumberOf(operations, "link " + site + "/one.html.bak") + 1
                                          : NumberOf(operations, "unlink " + site + "/one.html.bak");
    std::vector<std::string> swapping = env;
    swapping.push_back("QUILLANE_FAULT_AT=" + std::to_string(at));
    swapping.push_back("QUILLANE_FAULT_ACTION=swap:" + site);
    const auto result = RunProcess(argv, swapping);
    const std::string when = before_writing ? "swapped before writing" : "swapped before the removal";
    if (before_writing) {
      EXPECT_EQ(result.err, "quillane-batch: " + site + "/one.html: I/O error 32 (in use by another program)\n");
      EXPECT_EQ(ReadFile(site + ".old/one.html"), Pages()[0].original) << when;
    } else {
      EXPECT_EQ(result.exit_code, 0) << result.err;
      EXPECT_EQ(ReadFile(site + ".old/one.html"), Pages()[0].replaced) << when;
    }
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(site)) {
      ++files;
      EXPECT_EQ(ReadFile(entry.path()), "the new folder's own file\n") << when << ": " << entry.path();
    }
    EXPECT_EQ(files, 2u) << when << ": one.html and one.html.bak of the new folder";
    EXPECT_FALSE(Exists(site + ".old/one.html.bak")) << when;
  }
}

std::size_t EntriesIn(const std::string& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                                std::filesystem::directory_iterator()));
}

struct OnePage {
  TempDir dir;
  std::string page = dir / "page.html";
  std::string original, once, twice;
  OnePage() {
    for (int i = 0; i < 20000; ++i)
      original += "X line\r\n", once += "XXX line\r\n", twice += "XXXXX line\r\n";
    WriteFile(page, original);
  }
  std::vector<std::string> Argv() const {
    return {QUILLANE_BATCH, "--find", "X", "--replace", "XX", page};
  }
};

// The first batch is stopped right after it has locked the page; the second
// must be refused before it makes anything.
TEST(Concurrency, TheLaterBatchIsRefusedBeforeItStarts) {
  std::size_t after_lock = 0;
  {
    OnePage one;
    TempDir trace_dir;
    const auto traced = RunProcess(one.Argv(), {"LD_PRELOAD=" FAULT_SHIM, "QUILLANE_FAULT_DIR=" + one.dir.path(),
                                                "QUILLANE_FAULT_TRACE=" + trace_dir / "trace"});
    ASSERT_EQ(traced.exit_code, 0) << traced.err;
    std::istringstream lines(ReadFile(trace_dir / "trace"));
    for (std::string line; std::getline(lines, line) && after_lock == 0;)
      if (line.find(" lock ") != std::string::npos) after_lock = std::stoul(line) + 1;
    ASSERT_NE(after_lock, 0u);
  }
  for (int round = 0; round < 5; ++round) {
    OnePage one;
    TempDir trace_dir;
    const std::string trace = trace_dir / "trace";
    const std::vector<std::string> env = {"LD_PRELOAD=" FAULT_SHIM, "QUILLANE_FAULT_DIR=" + one.dir.path()};
    testing::Process first(one.Argv(), {env[0], env[1], "QUILLANE_FAULT_AT=" + std::to_string(after_lock),
                                        "QUILLANE_FAULT_ACTION=stop"});
    // Wait until the first one has stopped itself (it is then holding the lock).
    for (int i = 0; i < 1000 && !first.Stopped(); ++i) ::usleep(2000);
    ASSERT_TRUE(first.Stopped());
    const auto second = RunProcess(one.Argv(), {env[0], env[1], "QUILLANE_FAULT_TRACE=" + trace});
    EXPECT_EQ(second.exit_code, 1);
    EXPECT_EQ(second.err, "quillane-batch: " + one.page + ": I/O error 32 (in use by another program)\n");
    EXPECT_EQ(ReadFile(trace).find("tmpfile"), std::string::npos) << "the refused batch made a file";
    EXPECT_EQ(EntriesIn(one.dir.path()), 1u);
    first.Continue();
    const auto a = first.Wait();
    EXPECT_EQ(a.exit_code, 0) << a.err;
    EXPECT_TRUE(testing::SameBytes(one.once, ReadFile(one.page)));
  }
}

TEST(Concurrency, TwoBatchesOnOnePageNeverMix) {
  int both = 0, refused = 0;
  for (int round = 0; round < 100; ++round) {
    OnePage one;
    testing::Process first(one.Argv());
    // Start the second one a little later in some rounds, so that the runs
    // overlap in every way, and sometimes not at all.
    ::usleep(static_cast<useconds_t>(round % 10) * 1500);
    testing::Process second(one.Argv());
    const auto a = first.Wait();
    const auto b = second.Wait();
    const std::string now = ReadFile(one.page);
    const std::string outcome = "exits " + std::to_string(a.exit_code) + "," +
                                std::to_string(b.exit_code) + " " + a.err + b.err;
    if (a.exit_code == 0 && b.exit_code == 0) {
      ++both;
      EXPECT_TRUE(testing::SameBytes(one.twice, now)) << "round " << round << ": " << outcome;
    } else {
      ++refused;
      EXPECT_EQ(a.exit_code + b.exit_code, 1) << outcome;
      EXPECT_EQ(a.err + b.err,
                "quillane-batch: " + one.page + ": I/O error 32 (in use by another program)\n");
      EXPECT_TRUE(testing::SameBytes(one.once, now)) << "round " << round << ": " << outcome;
    }
    EXPECT_EQ(EntriesIn(one.dir.path()), 1u) << "round " << round << ": a scratch copy was left";
  }
  std::printf("both ran: %d, one refused: %d\n", both, refused);
}

// A finished scratch copy that cannot be removed is a warning that names it
// in every output form (standard error, the report, the JSON); the run, its
// page rewritten, succeeds.
TEST(LeftScratchCopy, IsAWarningInEveryOutputForm) {
  TempDir dir;
  const std::string page = dir / "a.html", scratch = dir / "a.html.bak";
  const std::string warning =
      "the finished scratch copy could not be removed (the page is rewritten; delete it)";
  for (const std::string form : {"--report", "--json"}) {
    WriteFile(page, "X\r\n");
    std::filesystem::remove(scratch);
    const auto o = RunProcess({QUILLANE_BATCH, form, "--find", "X", "--replace", "Y", page},
                              {"LD_PRELOAD=" FAULT_SHIM, "QUILLANE_FAULT_DIR=" + dir.path(),
                               "QUILLANE_FAULT_OP=unlink " + scratch + "#1", "QUILLANE_FAULT_ERRNO=5"});
    EXPECT_EQ(o.exit_code, 0) << form << o.err;
    EXPECT_EQ(ReadFile(page), "Y\r\n");
    EXPECT_EQ(o.err, "quillane-batch: warning: " + scratch + ": " + warning + "\n") << form;
    if (form == "--json") {
      EXPECT_NE(o.out.find("{\"type\":\"warning\",\"message\":\"" + warning + "\",\"path\":\"" + scratch +
                           "\""),
                std::string::npos)
          << o.out;
      EXPECT_NE(o.out.find("\"scratch_copy_left\":\"" + scratch + "\""), std::string::npos) << o.out;
    } else {
      EXPECT_NE(o.out.find(page + ": 1 replacement"), std::string::npos) << o.out;
    }
  }
}

}  // namespace
}  // namespace quillane

namespace quillane {
namespace {

// A page the run would not change is only read: its scratch copy, made
// without a name, is never flushed nor named, the page is never written,
// and its journal copy goes; the page after it is rewritten as ever. With
// the temporary name too, which then goes unflushed.
TEST(LeftAlone, AnUnchangedPageIsOnlyRead) {
  for (const bool unnamed : {true, false}) {
    TempDir site, journals;
    WriteFile(site / "same.html", "<p>plain</p>\r\n");
    WriteFile(site / "new.html", "<p>X</p>\r\n");
    std::vector<std::string> env = {"LD_PRELOAD=" FAULT_SHIM, "QUILLANE_FAULT_DIR=" + site.path()};
    if (!unnamed) env.push_back("QUILLANE_FAULT_NO_TMPFILE=1");
    const std::vector<std::string> operations =
        Traced({QUILLANE_BATCH, "--journal", journals / "run", "--find", "X", "--replace", "Y",
                site / "same.html", site / "new.html"},
               env);
    const std::string same = site / "same.html";
    const char* const mode = unnamed ? "" : ", temporary name";
    for (const std::string& operation : operations) {
      // Nothing of the page's (the page, its scratch copy) is flushed or named.
      const bool on_same = operation.find(same) != std::string::npos;
      for (const char* never : {"flush ", "link ", "rename "})
        EXPECT_FALSE(on_same && operation.starts_with(never)) << operation << mode;
      EXPECT_NE(operation, "write " + same) << mode;
      EXPECT_NE(operation, "truncate " + same) << mode;
    }
    EXPECT_NE(Find(operations, "write " + site / "new.html"), std::string::npos);
    EXPECT_EQ(ReadFile(site / "same.html"), "<p>plain</p>\r\n");
    EXPECT_EQ(ReadFile(site / "new.html"), "<p>Y</p>\r\n");
    EXPECT_EQ(testing::Names(site.path()), (std::vector<std::string>{"new.html", "same.html"}));
  }
}

}  // namespace
}  // namespace quillane

namespace quillane {
namespace {

// A list in groups of two where pages come again across the groups in
// flight: a, b | c (b's own file through a hard link), ended by b | b, ended
// by b | b. The repeats end groups while the removals of the group before
// are still going. Each file must hold what its visits so far give, or be
// written part way with the complete scratch copy of that visit beside it.
class RepeatedPages {
 public:
  static constexpr int kGroup = 2;
  // The list, and for each name the file it is (names sharing a file).
  static inline const std::vector<std::string> kList = {"a.html", "b.html", "c.html", "b.html", "b.html"};
  static inline const std::map<std::string, std::string> kFileOf = {
      {"a.html", "a.html"}, {"b.html", "b.html"}, {"c.html", "b.html"}};

  explicit RepeatedPages(Scratch scratch) : scratch_(scratch) {
    WriteFile(dir_ / "a.html", Pages()[0].original);
    WriteFile(dir_ / "b.html", Pages()[2].original);
    ::link((dir_ / "b.html").c_str(), (dir_ / "c.html").c_str());
  }
  const std::string& dir() const { return dir_.path(); }

  std::vector<std::string> Argv(int group) const {
    std::vector<std::string> argv = {QUILLANE_BATCH, "--group-size", std::to_string(group),
                                     "--find", kFind, "--replace", kNotice};
    for (const std::string& name : kList) argv.push_back(dir_ / name);
    return argv;
  }
  std::vector<std::string> Env(const std::vector<std::string>& env) const {
    std::vector<std::string> full = {"LD_PRELOAD=" FAULT_SHIM, "QUILLANE_FAULT_DIR=" + dir()};
    if (scratch_ == Scratch::kTemporaryName) full.push_back("QUILLANE_FAULT_NO_TMPFILE=1");
    full.insert(full.end(), env.begin(), env.end());
    return full;
  }
  testing::ProcessResult Run(const std::vector<std::string>& env, int group = kGroup) const {
    return RunProcess(Argv(group), Env(env));
  }
  std::vector<std::string> Trace() const {
    std::vector<std::string> operations = Traced(Argv(kGroup), Env({}));
    for (std::string& operation : operations)
      for (std::size_t at; (at = operation.find(dir())) != std::string::npos;)
        operation.replace(at, dir().size(), "DIR");
    return operations;
  }

  // What each file holds after 0, 1, 2... visits, and what pass one of
  // each visit writes into its scratch copy.
  struct Visits {
    std::vector<std::string> after, pass_one;
  };
  static std::map<std::string, Visits> Expected() {
    TempDir scratch;
    std::map<std::string, Visits> visits = {{"a.html", {{Pages()[0].original}, {}}},
                                            {"b.html", {{Pages()[2].original}, {}}}};
    for (const std::string& name : kList) {
      Visits& file = visits[kFileOf.at(name)];
      WriteFile(scratch / "in", file.after.back());
      file.pass_one.push_back(testing::CopyStreaming(scratch / "in", scratch / "one", kFind, kNotice));
      file.after.push_back(testing::CopyStreaming(scratch / "one", scratch / "two", kFind, kNotice));
    }
    return visits;
  }

  // Empty when the promise holds. `killed`: a scratch copy may stand beside
  // a file not yet written in its visit, and temporaries may be left.
  std::string CheckPromise(bool killed) const {
    static const std::map<std::string, Visits> expected = Expected();
    std::ostringstream broken;
    std::map<std::string, std::vector<std::string>> beside;  // scratch copies by file
    for (const auto& entry : std::filesystem::directory_iterator(dir())) {
      const std::string name = entry.path().filename().string();
      const std::string page = name.substr(0, name.find(".html") + 5);
      if (kFileOf.count(page) == 0) {
        broken << "stray file " << name << "; ";
      } else if (name.starts_with(page + ".bak")) {
        beside[kFileOf.at(page)].push_back(ReadFile(entry.path()));
      } else if (name.starts_with(page + ".partial")) {
        if (!killed) broken << "temporary " << name << " left; ";
      } else if (name != page) {
        broken << "stray file " << name << "; ";
      }
    }
    if (ReadFile(dir_ / "b.html") != ReadFile(dir_ / "c.html")) broken << "the hard link was broken; ";
    for (const auto& [file, visits] : expected) {
      const std::string now = ReadFile(dir_ / file);
      if (beside[file].size() > 1) broken << file << ": " << beside[file].size() << " scratch copies; ";
      const auto complete = [&](std::size_t visit) {
        return beside[file].size() == 1 && beside[file][0] == visits.pass_one[visit];
      };
      bool kept = false;
      for (std::size_t j = 0; j < visits.after.size() && !kept; ++j) {
        if (now == visits.after[j]) {
          // A failing flush keeps the last visit's scratch copy; a kill
          // may leave the next visit's, named before the file is written.
          kept = beside[file].empty() || (j > 0 && complete(j - 1)) ||
                 (killed && j < visits.pass_one.size() && complete(j));
        } else if (j < visits.pass_one.size() &&
                   WrittenPartWay(now, visits.after[j], visits.after[j + 1], killed)) {
          kept = complete(j);
        }
      }
      if (!kept)
        broken << file << ": neither what its visits give nor written part way with its complete scratch copy ("
               << now.size() << " bytes, " << beside[file].size() << " beside); ";
    }
    return broken.str();
  }

  // Whether `path` holds what pass one of some visit wrote.
  bool IsCompleteScratchCopy(const std::string& path) const {
    static const std::map<std::string, Visits> expected = Expected();
    for (const auto& [file, visits] : expected)
      for (const std::string& text : visits.pass_one)
        if (ReadFile(path) == text) return true;
    return false;
  }

  std::string Finished() const {
    static const std::map<std::string, Visits> expected = Expected();
    std::ostringstream wrong;
    for (const auto& [file, visits] : expected)
      if (ReadFile(dir_ / file) != visits.after.back()) wrong << file << " is not what its visits give; ";
    if (testing::Names(dir()) != std::vector<std::string>{"a.html", "b.html", "c.html"})
      wrong << "files left beside the pages; ";
    return wrong.str();
  }

 private:
  Scratch scratch_;
  TempDir dir_;
};

// In groups and one page at a time the list gives the same disk: what the
// visits, one after another, give each file.
TEST(RepeatedPagesAcrossGroups, GiveWhatOnePageAtATimeGives) {
  RepeatedPages grouped(Scratch::kUnnamed), one_at_a_time(Scratch::kUnnamed);
  const auto g = RunProcess(grouped.Argv(RepeatedPages::kGroup));
  const auto one = RunProcess(one_at_a_time.Argv(1));
  ASSERT_EQ(g.exit_code, 0) << g.err;
  ASSERT_EQ(one.exit_code, 0) << one.err;
  for (const auto& [name, file] : RepeatedPages::kFileOf)
    EXPECT_TRUE(testing::SameBytes(ReadFile(one_at_a_time.dir() + "/" + name), ReadFile(grouped.dir() + "/" + name)))
        << name;
  EXPECT_EQ(grouped.Finished(), "");
  EXPECT_EQ(one_at_a_time.Finished(), "");
}

std::string ScratchName(Scratch scratch) { return scratch == Scratch::kUnnamed ? "Unnamed" : "TemporaryName"; }
void PrintTo(Scratch scratch, std::ostream* out) { *out << ScratchName(scratch); }

class RepeatedPagesSweep : public ::testing::TestWithParam<Scratch> {};
INSTANTIATE_TEST_SUITE_P(Scratch, RepeatedPagesSweep,
                         ::testing::Values(Scratch::kUnnamed, Scratch::kTemporaryName),
                         [](const auto& info) { return ScratchName(info.param); });

TEST_P(RepeatedPagesSweep, EveryOperationFailingOrKilledKeepsThePromise) {
  const std::vector<std::string> operations = RepeatedPages(GetParam()).Trace();
  ASSERT_GT(operations.size(), 40u);
  for (const std::string action : {"fail", "kill"}) {
    for (std::size_t n = 1; n <= operations.size(); ++n) {
      RepeatedPages site(GetParam());
      const auto result = site.Run({NamedOperation(operations, n, site.dir()), "QUILLANE_FAULT_ACTION=" + action});
      const std::string where = action + " at " + operations[n - 1];
      if (action == "kill") {
        EXPECT_EQ(result.signal, SIGKILL) << where;
      } else if (result.exit_code == 0) {
        // The run then gives what all the visits give; the scratch copy it
        // could not remove is said and complete.
        EXPECT_TRUE(MayFailWithoutFailingTheRun(operations, n)) << where;
        const std::string warning = "quillane-batch: warning: ";
        if (result.err.starts_with(warning)) {
          const std::string left = result.err.substr(warning.size(), result.err.find(": the finished") - warning.size());
          EXPECT_TRUE(site.IsCompleteScratchCopy(left)) << where << ": " << left;
          std::filesystem::remove(left);
        }
        EXPECT_EQ(site.Finished(), "") << where;
        continue;
      } else {
        EXPECT_EQ(result.exit_code, 1) << where;
      }
      EXPECT_EQ(site.CheckPromise(action == "kill"), "") << where << ": " << result.err;
    }
  }
  std::printf("faults and kills: %zu each\n", operations.size());
}

// A dry run opens, looks at, reads and closes each visit of a page once (a
// page smaller than a block is read whole by its first read), and each
// folder once while its pages come one after the other; a page met again
// (its second visit made from its first) is opened again only for its own
// visit. It only reads: nothing is written, made or removed. The same
// where no thread can be started (the pages are then read one after
// another on the program's own thread).
TEST(DryRun, OpensEachPageOnce) {
  for (const bool threads : {true, false}) {
    SCOPED_TRACE(threads ? "with threads" : "without threads");
    TempDir dir;
    const std::string sub = dir / "sub";
    ::mkdir(sub.c_str(), 0755);
    for (const std::string& page : {dir / "a.html", dir / "b.html", sub + "/c.html"})
      WriteFile(page, "<p>(c) 2002</p>\r\n");
    std::vector<std::string> env = {"LD_PRELOAD=" FAULT_SHIM, "QUILLANE_FAULT_DIR=" + dir.path()};
    if (!threads) env.push_back("QUILLANE_FAULT_NO_THREADS=1");
    const std::vector<std::string> operations =
        Traced({QUILLANE_BATCH, "--dry-run", "--find", kFind, "--replace", kNotice, dir / "a.html",
                dir / "b.html", dir / "a.html", sub + "/c.html"},
               env);
    const auto count = [&](const std::string& operation) {
      return std::count(operations.begin(), operations.end(), operation);
    };
    for (const auto& [page, visits] : {std::pair{dir / "a.html", 2}, {dir / "b.html", 1}, {sub + "/c.html", 1}})
      for (const std::string operation : {"open ", "stat ", "read ", "close "})
        EXPECT_EQ(count(operation + page), visits) << operation << page;
    for (const std::string& folder : {dir.path(), sub}) {
      EXPECT_EQ(count("open " + folder), 1) << folder;
      EXPECT_EQ(count("close " + folder), 1) << folder;
    }
    const std::vector<std::string> reading = {"open ", "stat ", "lock ", "read ", "seek ", "close "};
    for (const std::string& operation : operations)
      EXPECT_TRUE(std::any_of(reading.begin(), reading.end(),
                              [&](const std::string& kind) { return operation.starts_with(kind); }))
          << "a dry run does " << operation;
  }
}

// What a rewritten page costs in file operations, as the shim counts them
// (each a system call): at most 18 a page, besides five on the folder that
// its pages share (its opening, its stat, its two flushes, its closing).
TEST(CallCount, ARewrittenPageTakesAtMostEighteenOperations) {
  constexpr std::size_t kPages = 20, kOperationsAPage = 18, kOperationsOnTheFolder = 5;
  TempDir dir;
  std::vector<std::string> argv = {QUILLANE_BATCH, "--find", kFind, "--replace", "(c) 2003"};
  for (std::size_t i = 0; i < kPages; ++i) {
    argv.push_back(dir / ("page" + std::to_string(i) + ".html"));
    WriteFile(argv.back(), "<p>(c) 2002 Acme</p>\r\n<p>more</p>\r\n");
  }
  const std::vector<std::string> operations =
      Traced(argv, {"LD_PRELOAD=" FAULT_SHIM, "QUILLANE_FAULT_DIR=" + dir.path()});
  std::map<std::string, int> by_kind;
  for (const std::string& operation : operations) ++by_kind[operation.substr(0, operation.find(' '))];
  std::ostringstream kinds;
  for (const auto& [kind, count] : by_kind) kinds << kind << " " << count << "; ";
  EXPECT_EQ(ReadFile(argv.back()), "<p>(c) 2003 Acme</p>\r\n<p>more</p>\r\n");
  EXPECT_LE(operations.size(), kOperationsAPage * kPages + kOperationsOnTheFolder) << kinds.str();
}


// Where the file system makes no unnamed files, the temporary name of a
// page left alone is removed, and its folder flushed after, also where no
// page of that folder is rewritten: a flush of the folder for another page
// may have taken the name in, and it would come back after a power cut.
TEST(LeftAlone, AFolderWhereATemporaryNameWentIsFlushedAfter) {
  TempDir site;
  std::filesystem::create_directories(site / "a");
  std::filesystem::create_directories(site / "b");
  WriteFile(site / "a/same.html", "<p>plain</p>\r\n");
  WriteFile(site / "b/new.html", "<p>X</p>\r\n");
  const std::vector<std::string> operations =
      Traced({QUILLANE_BATCH, "--find", "X", "--replace", "Y", site / "a/same.html", site / "b/new.html"},
             {"LD_PRELOAD=" FAULT_SHIM, "QUILLANE_FAULT_DIR=" + site.path(), "QUILLANE_FAULT_NO_TMPFILE=1"});
  const std::size_t removed = Find(operations, "unlink " + site / "a/same.html.partial");
  ASSERT_NE(removed, std::string::npos);
  EXPECT_NE(Find(operations, "flush " + site / "a", removed), std::string::npos);
  EXPECT_EQ(testing::Names(site / "a"), std::vector<std::string>{"same.html"});
}

}  // namespace
}  // namespace quillane

namespace quillane {
namespace {

// The pages' copies are written by a thread of the journal's own: all of a
// group's are written before the flush that takes them to the disk, and so
// before any page is touched, however late that thread writes them.
TEST(JournalCopies, AreAllWrittenBeforeTheirFlushHoweverLateTheirWriting) {
  TempDir site;
  std::vector<std::string> argv = {QUILLANE_BATCH, "--journal", site / "journal", "--find", "X", "--replace", "Y"};
  for (const char* name : {"a.html", "b.html", "c.html"}) {
    WriteFile(site / name, std::string("<p>X</p>\r\n") + name + "\r\n");
    argv.push_back(site / name);
  }
  const std::string copies = site / "journal/copies";
  const std::vector<std::string> operations =
      Traced(argv, {"LD_PRELOAD=" FAULT_SHIM, "QUILLANE_FAULT_DIR=" + site.path(),
                    "QUILLANE_FAULT_OP=write " + copies + "#1", "QUILLANE_FAULT_ACTION=pause:300"});
  std::size_t last_copy = std::string::npos, first_page_write = std::string::npos;
  for (std::size_t k = 0; k < operations.size(); ++k) {
    if (operations[k] == "write " + copies) last_copy = k;
    if (operations[k].starts_with("write " + site / "") && operations[k].ends_with(".html"))
      first_page_write = std::min(first_page_write, k);
  }
  EXPECT_EQ(std::count(operations.begin(), operations.end(), "write " + copies), 3);
  ASSERT_NE(first_page_write, std::string::npos);
  EXPECT_LT(last_copy, first_page_write);
  EXPECT_LT(Find(operations, "flush " + copies, last_copy), first_page_write);
  EXPECT_EQ(ReadFile(site / "b.html"), "<p>Y</p>\r\nb.html\r\n");
}

// A failing write of the first copy stops the run before any page is
// recorded: the copies are cut back to nothing, never lengthened to where
// a later copy would have begun.
TEST(JournalCopies, AFailedCopyLeavesNoBytesBehind) {
  TempDir site;
  std::vector<std::string> argv = {QUILLANE_BATCH, "--journal", site / "journal", "--find", "X", "--replace", "Y"};
  std::vector<std::string> names;
  for (int i = 0; i < 6; ++i) names.push_back(std::to_string(i) + ".html");
  for (const std::string& name : names) {
    WriteFile(site / name, "<p>X</p>\r\n" + name + "\r\n");
    argv.push_back(site / name);
  }
  const std::string copies = site / "journal/copies";
  const auto run = RunProcess(argv, {"LD_PRELOAD=" FAULT_SHIM, "QUILLANE_FAULT_DIR=" + site.path(),
                                     "QUILLANE_FAULT_OP=write " + copies + "#1"});
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_EQ(ReadFile(copies), "");
  for (const std::string& name : names) EXPECT_EQ(ReadFile(site / name), "<p>X</p>\r\n" + name + "\r\n");
}

}  // namespace
}  // namespace quillane
