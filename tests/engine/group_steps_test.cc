// The group steps' rules for failures: any exception fails its job; in a
// batch the jobs after it go no further and the earliest failing job wins,
// in an undo each job fails alone.

#include "engine/rewrite/group_steps.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "engine/sys/io_error.h"

namespace quillane {
namespace {

std::string WhatOf(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& e) {
    return e.what();
  }
}

TEST(GroupSteps, AnyExceptionFailsItsJobAndEndsTheStepThere) {
  const std::vector<std::pair<std::string, std::function<void()>>> failures = {
      {"File not found", [] { throw EInOutError::FromNumber(kFileNotFound, "page"); }},
      {"out of memory", [] { throw std::bad_alloc(); }},
      {"no thread", [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "no thread"); }},
      {"something else", [] { throw std::runtime_error("something else"); }}};
  for (const auto& [what, fail] : failures) {
    WorkerPool pool(2);
    GroupSteps steps(4, pool);
    std::vector<std::size_t> ran;
    steps.Each([&](std::size_t job) {
      ran.push_back(job);
      if (job == 1) fail();
    });
    EXPECT_EQ(ran, (std::vector<std::size_t>{0, 1})) << what;
    EXPECT_EQ(steps.failed(), 1u) << what;
    EXPECT_EQ(steps.end(), 1u) << what;
    EXPECT_TRUE(WhatOf(steps.failure()).starts_with(what)) << what;
  }
}

TEST(GroupSteps, TheEarliestFailureWinsWhateverTheOrder) {
  for (const bool later_first : {true, false}) {
    WorkerPool pool(2);
    GroupSteps steps(5, pool);
    const auto fail = [&](std::size_t job) {
      steps.Fail(job, std::make_exception_ptr(std::runtime_error("job " + std::to_string(job))));
    };
    if (later_first) fail(3);
    fail(1);
    if (!later_first) fail(3);
    EXPECT_EQ(steps.failed(), 1u);
    EXPECT_EQ(steps.end(), 1u);
    EXPECT_EQ(WhatOf(steps.failure()), "job 1");
  }
}

// In an undo, a job that fails does so alone: the others go on.
TEST(GroupSteps, EachAloneAFailingJobLeavesTheOthersGoing) {
  WorkerPool pool(2);
  GroupSteps steps(4, pool, Failures::kEachAlone);
  std::vector<std::size_t> ran;
  steps.Each([&](std::size_t job) {
    if (job == 1) throw std::runtime_error("job 1");
  });
  steps.Each([&](std::size_t job) { ran.push_back(job); });
  EXPECT_EQ(ran, (std::vector<std::size_t>{0, 2, 3}));
  EXPECT_EQ(WhatOf(steps.failure_of(1)), "job 1");
  EXPECT_EQ(steps.failure_of(2), nullptr);
  EXPECT_EQ(steps.shared_failure(), nullptr);
}

// A file flushed for the whole group (a journal's) fails every job going
// when its flush fails; in a batch that ends the group at its first job.
TEST(GroupSteps, AFailingFlushForAllFailsEveryJobGoing) {
  for (const Failures failures : {Failures::kEachAlone, Failures::kStopTheRest}) {
    WorkerPool pool(2);
    GroupSteps steps(3, pool, failures);
    if (failures == Failures::kEachAlone) steps.Fail(0, std::make_exception_ptr(std::runtime_error("job 0")));
    FileHandle closed;  // flushing it fails
    steps.Flush({{&closed, GroupSteps::kAll}}, FlushMethod::kEachFile);
    EXPECT_NE(steps.shared_failure(), nullptr);
    if (failures == Failures::kEachAlone) {
      EXPECT_EQ(WhatOf(steps.failure_of(0)), "job 0");  // its own, earlier
      EXPECT_NE(steps.failure_of(1), nullptr);
      EXPECT_NE(steps.failure_of(2), nullptr);
    } else {
      EXPECT_EQ(steps.failed(), 0u);
      EXPECT_EQ(steps.end(), 0u);
    }
    for (std::size_t job = 0; job < 3; ++job) EXPECT_FALSE(steps.going(job)) << job;
  }
}

}  // namespace
}  // namespace quillane
