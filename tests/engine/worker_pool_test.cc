// The run's pool of threads: every call made exactly once, work started in
// the background done by Wait, and the threads kept from one piece of work
// to the next.

#include "engine/sys/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace quillane {
namespace {

TEST(WorkerPool, MakesEveryCallOnceAndKeepsItsThreads) {
  WorkerPool pool(4);
  std::mutex mutex;
  std::set<std::thread::id> threads;
  for (int round = 0; round < 50; ++round) {
    std::vector<std::atomic<int>> calls(100);
    pool.Run(calls.size(), [&](std::size_t i) {
      ++calls[i];
      const std::lock_guard lock(mutex);
      threads.insert(std::this_thread::get_id());
    });
    for (std::size_t i = 0; i < calls.size(); ++i) ASSERT_EQ(calls[i], 1) << round << " " << i;
  }
  // Four of its own and the caller, however many rounds.
  EXPECT_LE(threads.size(), 5u);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 1u);
}

TEST(WorkerPool, WorkStartedIsDoneByWait) {
  WorkerPool pool(2);
  std::atomic<int> done{0};
  pool.Start(10, [&](std::size_t) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ++done;
  });
  pool.Wait();
  EXPECT_EQ(done, 10);
  // Run waits for what was started before it.
  pool.Start(5, [&](std::size_t) { ++done; });
  pool.Run(5, [&](std::size_t) { ++done; });
  EXPECT_EQ(done, 20);
  pool.Start(0, [&](std::size_t) { ++done; });
  pool.Wait();
  EXPECT_EQ(done, 20);
}

}  // namespace
}  // namespace quillane
