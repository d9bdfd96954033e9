// The steps a group of jobs takes together, and the one rule for their
// failures: the earliest failing job wins.
//
// A step runs over the jobs before end(). A job whose step fails, by any
// exception at all, ends the step there: it and every job after it go no
// further. When several jobs fail (in a flush of them all), the earliest is
// the group's failure; a later failure never hides an earlier one.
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

class GroupSteps {
 public:
  // The group's flushes are made by the threads of `pool`.
  GroupSteps(std::size_t jobs, WorkerPool& pool) : end_(jobs), pool_(pool) {}

  // The jobs before this one are still going.
  std::size_t end() const { return end_; }
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // The earliest failing job, and its failure; kNone and nothing when none
  // failed.
  std::size_t failed() const { return failed_; }
  std::exception_ptr failure() const { return failure_; }

  // Runs `step` on each job before end(), in order, until one fails.
  void Each(const std::function<void(std::size_t job)>& step);
  // Flushes the files together, each answering for its job.
  void Flush(const std::vector<std::pair<FileHandle*, std::size_t>>& files, FlushMethod method);
  // Job `job` failed: it and the jobs after it go no further.
  void Fail(std::size_t job, std::exception_ptr failure);
  // The jobs from `job` on go no further, without a failure (a cancel).
  void Stop(std::size_t job);

 private:
  std::size_t end_;
  WorkerPool& pool_;
  std::size_t failed_ = kNone;
  std::exception_ptr failure_;
};

}  // namespace quillane
