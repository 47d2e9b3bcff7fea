/*
 * Checks that runOnMainSync runs a body on the main thread and returns only when it has finished.
 * Called on the main thread it runs the body directly; a call from a worker is served while the
 * main thread processes events. The worker tests therefore pump the event loop first and join
 * afterwards, since a main thread blocked in join() would not serve the calls its workers wait
 * for.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>
#include <vector>

#include "core/main_thread.h"

namespace oblanto {
namespace {

class MainThreadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "main_thread_test";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
  }
};

TEST_F(MainThreadTest, OnTheMainThreadTheBodyRunsAtOnceBeforeQueuedWork) {
  std::vector<std::string> order;
  // Posted first but expected last: a queued call waits for processEvents(), which comes after the
  // direct body has returned.
  QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { order.push_back("queued"); }, Qt::QueuedConnection);
  runOnMainSync([&] { order.push_back("body"); });
  order.push_back("returned");
  QCoreApplication::processEvents();
  EXPECT_EQ(order, (std::vector<std::string>{"body", "returned", "queued"}));
}

TEST_F(MainThreadTest, FromWorkersTheBodyRunsOnTheMainThreadAndFinishesBeforeReturn) {
  constexpr int kWorkers = 4;
  constexpr int kCallsEach = 50;
  std::atomic<int> finished{0};
  std::atomic<bool> allOnMain{true};
  int counter = 0;  // only touched on the main thread
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&] {
      for (int i = 0; i < kCallsEach; ++i) {
        // The counter's first value is 1, so a call that returned before its body ran would leave
        // -1 here and be caught below.
        int seen = -1;
        runOnMainSync([&] {
          if (!isMainThread()) allOnMain = false;
          seen = ++counter;
        });
        // The body's result is visible as soon as the call returns.
        if (seen <= 0) allOnMain = false;
      }
      ++finished;
    });
  }
  // Serve the main queue until every worker is done (bounded in time).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (finished < kWorkers && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  for (auto& t : workers) t.join();
  EXPECT_EQ(finished, kWorkers);
  EXPECT_TRUE(allOnMain);
  // 4 workers with 50 calls each make 200; a body lost or run twice changes the sum.
  EXPECT_EQ(counter, kWorkers * kCallsEach);
}

TEST_F(MainThreadTest, NestedCallsRunInline) {
  std::atomic<bool> done{false};
  std::vector<int> order;
  std::thread worker([&] {
    runOnMainSync([&] {
      order.push_back(1);
      // This call is already on the main thread. If it were queued, it would wait for a loop that
      // the outer body is holding up.
      runOnMainSync([&] { order.push_back(2); });
      order.push_back(3);
    });
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  worker.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace oblanto
