// Items made side by side and handed on in order: every item taken, made
// and handed on once, in order, whatever thread makes it and however long
// it takes; what making one raises comes in its turn; a stop ends it.

#include "engine/sys/in_order.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quillane {
namespace {

struct Counts {
  std::vector<std::atomic<int>> taken, made;
  std::vector<std::size_t> handed;
  explicit Counts(std::size_t n) : taken(n), made(n) {}
};

// Items whose making takes longer for some, so that they end out of order.
InOrderSteps Steps(Counts& counts, std::vector<std::size_t>& kept, std::size_t stop_at = SIZE_MAX,
                   std::size_t fail_at = SIZE_MAX) {
  return {.take = [&counts, &kept](std::size_t i, std::size_t slot) {
            ++counts.taken[i];
            kept.at(slot) = i;
          },
          .make =
              [&counts, &kept, fail_at](std::size_t i, std::size_t slot, std::size_t) {
                if (i % 17 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
                ++counts.made[i];
                if (kept.at(slot) != i) throw std::logic_error("slot taken by another item");
                if (i == fail_at) throw std::runtime_error("item " + std::to_string(i));
              },
          .hand_on = [&counts, &kept, stop_at](std::size_t i, std::size_t slot) {
            EXPECT_EQ(kept.at(slot), i);
            counts.handed.push_back(i);
            return counts.handed.size() < stop_at;
          }};
}

TEST(InOrder, EveryItemIsHandedOnOnceInOrder) {
  // A window narrower than the threads leaves some of them idle.
  for (const std::size_t window : {1, 3, 80})
  for (const std::size_t threads : {0, 1, 4}) {
    WorkerPool pool(std::max<std::size_t>(threads, 1));
    constexpr std::size_t kItems = 1000;
    Counts counts(kItems);
    std::vector<std::size_t> kept(window);
    RunInOrder(pool, threads, kItems, window, Steps(counts, kept));
    ASSERT_EQ(counts.handed.size(), kItems) << threads << " threads, window " << window;
    for (std::size_t i = 0; i < kItems; ++i) {
      EXPECT_EQ(counts.handed[i], i) << threads;
      EXPECT_EQ(counts.taken[i], 1) << i;
      EXPECT_EQ(counts.made[i], 1) << i;
    }
  }
}

// A stop leaves unmade the items the threads took and had not begun: a
// cancelled preview waits for the page each thread is on, not for all the
// pages each has taken.
TEST(InOrder, AStopLeavesTheItemsTakenAndNotBegunUnmade) {
  WorkerPool pool(4);
  std::atomic<std::size_t> made{0};
  const InOrderSteps steps{.take = [](std::size_t, std::size_t) {},
                           .make =
                               [&made](std::size_t, std::size_t, std::size_t) {
                                 std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                 ++made;
                               },
                           .hand_on = [](std::size_t, std::size_t) { return false; }};
  RunInOrder(pool, 4, 1000, 80, steps);
  // Each of the five threads takes 16 items at a time.
  EXPECT_LT(made.load(), 40u);
}

TEST(InOrder, AFailureComesInItsTurnAndAStopEndsTheWork) {
  WorkerPool pool(4);
  {
    Counts counts(1000);
    std::vector<std::size_t> kept(1000);
    EXPECT_THROW(
        {
          try {
            RunInOrder(pool, 4, 1000, 80, Steps(counts, kept, SIZE_MAX, 500));
          } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "item 500");
            throw;
          }
        },
        std::runtime_error);
    EXPECT_EQ(counts.handed.size(), 500u) << "the items before it handed on";
  }
  Counts counts(1000);
  std::vector<std::size_t> kept(1000);
  RunInOrder(pool, 4, 1000, 80, Steps(counts, kept, 300));
  EXPECT_EQ(counts.handed.size(), 300u);
  std::size_t made = 0;
  for (const auto& m : counts.made) made += m;
  EXPECT_LT(made, 1000u) << "the work ended soon after the stop";
  // The pool is whole for the next piece of work.
  std::atomic<int> calls{0};
  pool.Run(10, [&](std::size_t) { ++calls; });
  EXPECT_EQ(calls, 10);
}

}  // namespace
}  // namespace quillane
