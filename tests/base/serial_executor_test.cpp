/*
 * Checks an executor that runs posted jobs one after another on a thread of its own. The jobs
 * write into locals of the test, which are read only after drain, postAndWait or the executor's
 * end has made sure that the jobs are done.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/serial_executor.h"

namespace oblanto {
namespace {

TEST(SerialExecutor, RunsJobsInPostOrderOnOneThread) {
  SerialExecutor executor("test");
  std::vector<int> order;
  // Needs no atomic: job 0 writes it, later jobs read it on the same thread, and the test reads it
  // after drain.
  std::thread::id first;
  std::atomic<bool> sameThread{true};
  for (int i = 0; i < 100; ++i) {
    executor.post([&, i] {
      if (i == 0) first = std::this_thread::get_id();
      else if (std::this_thread::get_id() != first) sameThread = false;
      order.push_back(i);
    });
  }
  executor.drain();
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  EXPECT_TRUE(sameThread);
  EXPECT_NE(first, std::this_thread::get_id());
}

TEST(SerialExecutor, PostAndWaitReturnsAfterTheJobAndAFailingJobDoesNotStopOthers) {
  SerialExecutor executor;
  int value = 0;
  executor.post([] { throw std::runtime_error("boom"); });
  executor.postAndWait([&] { value = 42; });
  EXPECT_EQ(value, 42);
  // From inside a job, postAndWait runs inline instead of deadlocking.
  executor.postAndWait([&] { executor.postAndWait([&] { value = 7; }); });
  EXPECT_EQ(value, 7);
}

TEST(SerialExecutor, StopRunsWhatIsQueuedAndDropsLaterJobs) {
  std::atomic<int> ran{0};
  {
    SerialExecutor executor;
    for (int i = 0; i < 20; ++i) executor.post([&] { ++ran; });
    executor.stop();
    // Adds 100 rather than 1, so a late job that ran would show as 120.
    executor.post([&] { ran += 100; });
  }
  EXPECT_EQ(ran, 20);
}

}  // namespace
}  // namespace oblanto
