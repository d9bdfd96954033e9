/*
 * Runs steps over a group's jobs and records exceptions instead of passing them on. Job and flush
 * failures both end in Fail, which may lower end_. Later steps obey that bound, so it never rises
 * again.
 */
#include "engine/rewrite/group_steps.h"

#include <sys/resource.h>

#include <algorithm>

namespace quillane {

std::size_t GroupLimit(std::size_t wanted) {
  rlimit files{};
  std::size_t by_files = wanted;
  // A soft limit of 1024 gives (1024 - 64) / 4 = 240 pages; 96 or less gives one.
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
    by_files = files.rlim_cur > 96 ? (files.rlim_cur - 64) / 4 : 1;
  return std::max<std::size_t>(1, std::min(wanted, by_files));
}

void GroupSteps::Each(const std::function<void(std::size_t job)>& step) {
  for (std::size_t i = 0; i < end_; ++i) {
    if (!going(i)) continue;
    try {
      step(i);
    } catch (...) {
      Fail(i, std::current_exception());
    }
  }
}

void GroupSteps::Flush(const std::vector<std::pair<FileHandle*, std::size_t>>& files,
                       FlushMethod method) {
  std::vector<FileHandle*> handles;
  for (const auto& [file, job] : files) handles.push_back(file);
  const std::vector<std::exception_ptr> failures = FlushAll(pool_, handles, method);
  for (std::size_t k = 0; k < failures.size(); ++k) {
    if (failures[k] == nullptr) continue;
    if (files[k].second == kAll)
      FailAll(failures[k]);
    else
      Fail(files[k].second, failures[k]);
  }
}

void GroupSteps::FailAll(const std::exception_ptr& failure) {
  if (shared_failure_ == nullptr) shared_failure_ = failure;
  // Under kStopTheRest the first Fail lowers end_ to i and ends this loop, so only the earliest
  // going job records the failure; under kEachAlone every going job does.
  for (std::size_t i = 0; i < end_; ++i)
    if (going(i)) Fail(i, failure);
}

void GroupSteps::Fail(std::size_t job, std::exception_ptr failure) {
  if (job >= failure_of_.size()) return;
  if (failure_of_[job] == nullptr) failure_of_[job] = failure;
  // Flush failures arrive in file order, so an earlier job may fail later and must take over.
  if (failure_ == nullptr || job < failed_) {
    failed_ = job;
    failure_ = std::move(failure);
  }
  if (failures_ == Failures::kStopTheRest) end_ = std::min(end_, job);
}

void GroupSteps::Stop(std::size_t job) { end_ = std::min(end_, job); }

}  // namespace quillane
