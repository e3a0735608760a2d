/*
 * Runs ParallelFor batches alone, from two threads at once and while another batch occupies the
 * helpers, and checks that the work is complete when the call returns. The bodies count in atomics
 * because several threads may run them, and the final counts are read after the batches have
 * ended.
 */
#include "engine/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace engine {
namespace {

TEST(WorkerPool, EveryIndexRunsOnceBeforeTheCallReturns) {
  for (std::size_t count : {1u, 2u, 7u, 1000u}) {
    std::vector<std::atomic<int>> runs(count);
    ParallelFor(count, 7, [&](std::size_t i) { ++runs[i]; });
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i], 1) << "index " << i << " of " << count;
  }
}

TEST(WorkerPool, BatchesFromTwoThreadsAtOnceEachComplete) {
  std::vector<std::atomic<int>> a(500), b(500);
  std::thread other([&] { ParallelFor(a.size(), 3, [&](std::size_t i) { ++a[i]; }); });
  ParallelFor(b.size(), 7, [&](std::size_t i) { ++b[i]; });
  other.join();
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i] + b[i], 2) << i;
}

// A load must not wait for helpers the pool cannot give it: with every helper busy, the caller
// does all of its batch alone and returns.
TEST(WorkerPool, ABatchWithEveryHelperBusyIsDoneByItsCaller) {
  const std::size_t helpers = ParallelHelpers();
  ASSERT_GE(helpers, 1u);
  std::atomic<std::size_t> entered{0};
  std::atomic<bool> release{false};
  std::thread busy([&] {
    // One index for each helper and one for the calling thread. Each body blocks until release, so
    // entered reaches helpers + 1 only when all of them are held.
    ParallelFor(helpers + 1, helpers, [&](std::size_t) {
      ++entered;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  });
  while (entered < helpers + 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  std::atomic<int> ran{0};
  auto second = std::async(std::launch::async, [&] { ParallelFor(10, 7, [&](std::size_t) { ++ran; }); });
  const bool returned = second.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  // Set before the result is judged: a batch that did wait for helpers can then finish, and the
  // test fails instead of hanging.
  release = true;
  busy.join();
  second.wait();
  EXPECT_TRUE(returned) << "the batch waited for busy helpers";
  EXPECT_EQ(ran, 10);
}

}  // namespace
}  // namespace engine
