// The power cut at every flush, name change and write of quillane-batch
// over a small site, one page at a time, in groups of two, in one group,
// and flushing by file system; of a journaled run, then undone; and of an
// undo, then undone again. Each cut is looked at in the four outcomes of
// the power-cut file system (see README.md). Then, proof that the sweeps
// see a lost page: a batch whose flushes do nothing, and sed -i; and that
// a syncfs the file system does not take loses none.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/powercut/cut_sweep.h"
#include "tests/powercut/power_cut_fs.h"
#include "tests/powercut/site.h"
#include "tests/support.h"

namespace quillane::powercut {
namespace {

using testing::ReadFile;
using testing::TempDir;

// The batch's own group size.
constexpr std::size_t kDefaultGroup = 256;
// A program on the file system that has not ended by then is killed.
constexpr std::chrono::seconds kRunLimit(30);

// The site on a power-cut file system, its journal to be beside it.
class SiteOnPowerCutFs : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteSite(backing_.path());
    fs_ = std::make_unique<PowerCutFs>(backing_.path());
    if (!fs_->unavailable().empty()) GTEST_SKIP() << "no power-cut file system: " << fs_->unavailable();
    start_ = fs_->Take(Outcome::kBothKept);
  }

  std::string root() const { return fs_->mount_point(); }
  std::string journal() const { return *fs_ / "journal"; }

  static testing::ProcessResult Run(const std::vector<std::string>& argv, const std::string& preload) {
    return testing::Process(argv, {"LD_PRELOAD=" + preload}).WaitAtMost(kRunLimit);
  }
  testing::ProcessResult Batch(std::vector<std::string> options, const std::string& preload = SYNCFS_SHIM) const {
    options.insert(options.begin(), QUILLANE_BATCH);
    for (const char* word : {"--find", kFind, "--replace", kNotice}) options.push_back(word);
    for (const std::string& page : BatchList()) options.push_back(*fs_ / page);
    return Run(options, preload);
  }
  testing::ProcessResult Journaled(std::vector<std::string> options) const {
    options.insert(options.begin(), {"--journal", journal()});
    return Batch(options);
  }
  testing::ProcessResult Undo() const { return Run({QUILLANE_BATCH, "--undo", journal()}, SYNCFS_SHIM); }

  // After a cut: undo, run to its end, gives every file its original.
  std::string UndoneToTheOriginals() const {
    const auto undo = Undo();
    const std::string broken = CheckOriginals(root());
    return broken.empty() ? broken : broken + "(undo: exit " + std::to_string(undo.exit_code) + ", " + undo.err + ")";
  }

  TempDir backing_;
  std::unique_ptr<PowerCutFs> fs_;
  Image start_;
};

struct Mode {
  const char* name;
  std::vector<std::string> options;
  std::size_t group;  // pages that share their flushes
};
void PrintTo(const Mode& mode, std::ostream* out) { *out << mode.name; }

class BatchCuts : public SiteOnPowerCutFs, public ::testing::WithParamInterface<Mode> {
 protected:
  const Rewrites& rewrites() const { return BatchRewrites(GetParam().group); }
  void Report(const char* what, const SweepFigures& figures) const {
    std::printf("%s, %s: %s\n", GetParam().name, what, figures.Summary().c_str());
  }
};

INSTANTIATE_TEST_SUITE_P(Modes, BatchCuts,
                         ::testing::Values(Mode{"OneAtATime", {"--group-size", "1"}, 1},
                                           Mode{"InGroupsOfTwo", {"--group-size", "2"}, 2},
                                           Mode{"InOneGroup", {}, kDefaultGroup},
                                           Mode{"FlushingTheFileSystem", {"--flush=file-system"}, kDefaultGroup}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(BatchCuts, ARunWithoutACutRewritesEveryPage) {
  const auto run = Batch(GetParam().options);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  for (const auto& [path, its] : rewrites())
    EXPECT_TRUE(testing::SameBytes(its.back().after, ReadFile(*fs_ / path))) << path;
  EXPECT_EQ(CheckNothingBeside(root()), "");
}

TEST_P(BatchCuts, EveryPageIsOldNewOrBesideItsCompleteScratchCopy) {
  const SweepFigures figures = SweepCuts(
      *fs_, start_, [&] { Batch(GetParam().options); },
      [&](Outcome, bool ended) { return CheckSite(root(), rewrites(), ended); });
  Report("batch", figures);
  EXPECT_GT(figures.calls, 20u);
  EXPECT_EQ(figures.total_broken(), 0u) << figures.Summary();
}

// The undo gives back every page after a cut anywhere in a journaled run:
// the journal is on the disk before its pages.
TEST_P(BatchCuts, AfterEveryCutOfAJournaledRunUndoGivesEveryPageItsOriginal) {
  const SweepFigures figures = SweepCuts(
      *fs_, start_, [&] { Journaled(GetParam().options); },
      [&](Outcome, bool ended) {
        const std::string left = CheckSite(root(), rewrites(), ended);
        return left + UndoneToTheOriginals();
      });
  Report("journaled batch, then undo", figures);
  EXPECT_EQ(figures.total_broken(), 0u) << figures.Summary();
}

TEST_P(BatchCuts, ACutUndoIsFinishedByASecondUndo) {
  fs_->Load(start_);
  const auto run = Journaled(GetParam().options);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The run's end on the disk, as after a restart.
  const Image done = fs_->Take(Outcome::kBothKept);
  const SweepFigures figures = SweepCuts(
      *fs_, done, [&] { Undo(); },
      [&](Outcome, bool ended) {
        const std::string left = CheckSite(root(), UndoRewrites(), ended);
        return left + UndoneToTheOriginals();
      });
  Report("undo, then undo again", figures);
  EXPECT_GT(figures.calls, 10u);
  EXPECT_EQ(figures.total_broken(), 0u) << figures.Summary();
}

// A cut just after a run (or an undo) that succeeded brings back no
// scratch copy: the folders are flushed after the last removals.
TEST_P(BatchCuts, NoScratchCopyComesBackAfterSuccess) {
  const auto check = [&](const char* what) {
    std::vector<Image> left;
    for (const Outcome outcome : kOutcomes) left.push_back(fs_->Take(outcome));
    for (const Outcome outcome : kOutcomes) {
      fs_->Load(left[static_cast<std::size_t>(outcome)]);
      EXPECT_EQ(CheckNothingBeside(root()), "") << what << ", " << OutcomeName(outcome);
    }
  };
  ASSERT_EQ(Batch(GetParam().options).exit_code, 0);
  check("after the run");
  fs_->Load(start_);
  ASSERT_EQ(Journaled(GetParam().options).exit_code, 0);
  fs_->Load(fs_->Take(Outcome::kBothKept));
  const auto undo = Undo();
  ASSERT_EQ(undo.exit_code, 0) << undo.err;
  check("after the undo");
}

using PowerCutProof = SiteOnPowerCutFs;

// Without the shim, FUSE takes a syncfs as nothing, and says it succeeded:
// flushing by file system then flushes each file on its own all the same.
TEST_F(PowerCutProof, FlushingAFileSystemWhoseSyncfsGoesNowhereLosesNoPage) {
  const SweepFigures figures = SweepCuts(
      *fs_, start_, [&] { Batch({"--flush=file-system"}, ""); },
      [&](Outcome, bool ended) { return CheckSite(root(), BatchRewrites(kDefaultGroup), ended); });
  std::printf("flushing a file system whose syncfs goes nowhere: %s\n", figures.Summary().c_str());
  EXPECT_GT(figures.calls, 20u);
  EXPECT_EQ(figures.total_broken(), 0u) << figures.Summary();
}

TEST_F(PowerCutProof, ABatchWhoseFlushesDoNothingLosesPages) {
  const SweepFigures figures = SweepCuts(
      *fs_, start_, [&] { Batch({"--group-size", "1"}, NO_FLUSH_SHIM); },
      [&](Outcome, bool ended) { return CheckSite(root(), BatchRewrites(1), ended); });
  std::printf("flushes that do nothing: %s\n", figures.Summary().c_str());
  EXPECT_GT(figures.total_broken(), 0u);
  // A kill keeps everything the kernel took, flushed or not.
  EXPECT_EQ(figures.broken[static_cast<std::size_t>(Outcome::kBothKept)], 0u) << figures.Summary();
}

// GNU sed -i writes a new file and renames it over the page, flushing
// nothing: a cut that keeps the rename but not the data empties the page.
TEST_F(PowerCutProof, SedInPlaceLosesPages) {
  const std::vector<std::string> pages = {"site/index.html", "site/about.htm", "site/sub/style.css"};
  const auto sed = [&](const std::string& root) {
    std::vector<std::string> argv = {"/bin/sed", "-i", "s/(c) 2002/(c) 2003/"};
    for (const std::string& page : pages) argv.push_back(root + "/" + page);
    const auto done = testing::Process(argv).WaitAtMost(kRunLimit);
    return done.exit_code;
  };
  TempDir plain;
  WriteSite(plain.path());
  ASSERT_EQ(sed(plain.path()), 0);
  const SweepFigures figures = SweepCuts(
      *fs_, start_, [&] { sed(root()); },
      [&](Outcome, bool) {
        std::ostringstream broken;
        for (const SiteFile& file : SiteFiles()) {
          const std::string now = testing::Exists(root() + "/" + file.path) ? ReadFile(root() + "/" + file.path) : "<gone>";
          if (now != file.original && now != ReadFile(plain / file.path))
            broken << file.path << ": " << now.size() << " bytes, neither old nor new; ";
        }
        return broken.str();
      });
  std::printf("sed -i: %s\n", figures.Summary().c_str());
  EXPECT_GT(figures.broken[static_cast<std::size_t>(Outcome::kNamesKept)], 0u) << figures.Summary();
  EXPECT_EQ(figures.broken[static_cast<std::size_t>(Outcome::kBothKept)], 0u) << figures.Summary();
}

}  // namespace
}  // namespace quillane::powercut
