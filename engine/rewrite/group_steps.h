// The steps a group of jobs takes together, and the rules for their
// failures.
//
// A step runs over the jobs still going. A job whose step fails, by any
// exception at all, goes no further. In a batch, the jobs after it go no
// further either, and when several jobs fail (in a flush of them all) the
// earliest is the group's failure: a later failure never hides an earlier
// one. In an undo, each job fails alone and the others go on.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

#include "engine/rewrite/flush_step.h"
#include "engine/sys/posix_file.h"
#include "engine/sys/worker_pool.h"

namespace quillane {

// The flushes a group's rewrites share, in their order: what a journal
// (or any record kept beside the pages) flushes with each is its own.
enum class FlushPoint {
  kScratchCopies,  // the copies' data, before they are named
  kFolders,        // the copies' names, before any page is written
  kPages,          // the pages, before their copies are removed
  kAfterPages,     // what says the pages are on the disk
};

// What a failing job does to the jobs after it.
enum class Failures { kStopTheRest, kEachAlone };

// How many pages a group may hold, at most `wanted`: each holds up to
// three descriptors (the page, its scratch copy, its journal copy) and its
// folder, well inside the open-file limit.
std::size_t GroupLimit(std::size_t wanted);

class GroupSteps {
 public:
  // The group's flushes are made by the threads of `pool`.
  GroupSteps(std::size_t jobs, WorkerPool& pool, Failures failures = Failures::kStopTheRest)
      : end_(jobs), pool_(pool), failures_(failures), failure_of_(jobs) {}

  // The jobs before this one may still be going.
  std::size_t end() const { return end_; }
  // Whether job `job` is still going.
  bool going(std::size_t job) const { return job < end_ && failure_of_[job] == nullptr; }
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // A file flushed for the jobs all together answers for every job going.
  static constexpr std::size_t kAll = kNone;
  // The earliest failing job, and its failure; kNone and nothing when none
  // failed.
  std::size_t failed() const { return failed_; }
  std::exception_ptr failure() const { return failure_; }
  // Job `job`'s own failure; nothing when it did not fail.
  std::exception_ptr failure_of(std::size_t job) const { return failure_of_[job]; }
  // The failure of a file flushed for all the jobs; nothing when none.
  std::exception_ptr shared_failure() const { return shared_failure_; }

  // Runs `step` on each job going, in order.
  void Each(const std::function<void(std::size_t job)>& step);
  // Flushes the files together, each answering for its job (or kAll).
  void Flush(const std::vector<std::pair<FileHandle*, std::size_t>>& files, FlushMethod method);
  // Job `job` failed: it goes no further (nor, in a batch, the jobs after).
  void Fail(std::size_t job, std::exception_ptr failure);
  // The jobs from `job` on go no further, without a failure (a cancel).
  void Stop(std::size_t job);

 private:
  void FailAll(const std::exception_ptr& failure);

  std::size_t end_;
  WorkerPool& pool_;
  const Failures failures_;
  std::vector<std::exception_ptr> failure_of_;
  std::size_t failed_ = kNone;
  std::exception_ptr failure_;
  std::exception_ptr shared_failure_;
};

}  // namespace quillane
