#include "core/main_thread_gate.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace oblanto {
namespace {

using namespace std::chrono_literals;

QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "gate-tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication instance(argc, argv);
  return instance;
}

// Pumps the main thread until `done` holds; bounded.
template <class Done>
bool pumpUntil(Done done) {
  for (int i = 0; i < 2000 && !done(); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(1ms);
  }
  return done();
}

TEST(MainThreadGate, AWorkerCallRunsOnTheMainThreadAndWaitsForIt) {
  app();
  MainThreadGate gate;
  std::thread::id ranOn;
  auto worker = std::async(std::launch::async, [&] { return gate.call([&] { ranOn = std::this_thread::get_id(); }); });
  ASSERT_TRUE(pumpUntil([&] { return worker.wait_for(0ms) == std::future_status::ready; }));
  EXPECT_TRUE(worker.get());
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(MainThreadGate, ClosingReleasesAWaitingWorkerAndItsBodyNeverRuns) {
  app();
  MainThreadGate gate;
  std::atomic<bool> ran{false};
  auto worker = std::async(std::launch::async, [&] { return gate.call([&] { ran = true; }); });
  // The main thread does not serve the call (as when it is busy joining the worker) ...
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(worker.wait_for(0ms), std::future_status::timeout);
  gate.close();
  ASSERT_EQ(worker.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(worker.get());
  // ... and the queued body is dropped when the loop runs later.
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
  EXPECT_FALSE(gate.call([&] { ran = true; }));
  EXPECT_FALSE(ran);
}

TEST(MainThreadGate, ACallThatFinishesLaterIsAwaitedUntilDoneOrClose) {
  app();
  MainThreadGate gate;
  std::function<void()> finish;
  auto worker = std::async(std::launch::async, [&] {
    return gate.callAndWait([&](std::function<void()> done) { finish = std::move(done); });
  });
  ASSERT_TRUE(pumpUntil([&] { return bool(finish); }));
  EXPECT_EQ(worker.wait_for(20ms), std::future_status::timeout);  // started, not done
  finish();
  ASSERT_EQ(worker.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(worker.get());

  std::function<void()> never;
  auto second = std::async(std::launch::async, [&] {
    return gate.callAndWait([&](std::function<void()> done) { never = std::move(done); });
  });
  ASSERT_TRUE(pumpUntil([&] { return bool(never); }));
  gate.close();  // quitting: the content load will not end
  ASSERT_EQ(second.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(second.get());
  never();  // a late completion is harmless
}

TEST(MainThreadGate, TheLastHolderMayBeAWorkerEvenWithACallStillQueued) {
  app();
  auto gate = std::make_shared<MainThreadGate>();
  std::atomic<bool> ran{false};
  gate->post([&] { ran = true; });  // queued, not yet run
  gate->close();
  std::thread([held = std::move(gate)]() mutable { held.reset(); }).join();
  QCoreApplication::processEvents();  // the queued call and the receiver go here
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(ran);
}

// A bounded call that the main thread does not take in time fails and its body never runs, also
// when the loop comes round later; a closed gate fails at once until it is reopened.
TEST(MainThreadGate, ABoundedCallNotTakenInTimeIsDroppedAndAReopenedGateServesAgain) {
  app();
  MainThreadGate gate;
  std::atomic<bool> ran{false};
  auto worker = std::async(std::launch::async, [&] { return gate.call([&] { ran = true; }, 50ms); });
  ASSERT_EQ(worker.wait_for(30s), std::future_status::ready);  // nobody serves the main thread meanwhile
  EXPECT_FALSE(worker.get());
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);

  gate.close();
  EXPECT_FALSE(std::async(std::launch::async, [&] { return gate.call([&] { ran = true; }, 5s); }).get());
  gate.reopen();
  auto served = std::async(std::launch::async, [&] { return gate.call([&] { ran = true; }, 30s); });
  ASSERT_TRUE(pumpUntil([&] { return served.wait_for(0ms) == std::future_status::ready; }));
  EXPECT_TRUE(served.get());
  EXPECT_TRUE(ran);
}

// A body that the main thread has taken runs to its end before the caller returns, even when
// the gate closes meanwhile.
TEST(MainThreadGate, ATakenBodyRunsToItsEndThoughTheGateClosesMeanwhile) {
  app();
  MainThreadGate gate;
  std::atomic<bool> finished{false};
  auto worker = std::async(std::launch::async, [&] {
    return gate.call(
        [&] {
          gate.close();
          std::this_thread::sleep_for(50ms);
          finished = true;
        },
        30s);
  });
  ASSERT_TRUE(pumpUntil([&] { return worker.wait_for(0ms) == std::future_status::ready; }));
  EXPECT_TRUE(finished);
  EXPECT_TRUE(worker.get());
}

TEST(MainThreadGate, AboutToQuitClosesTheGate) {
  app();
  MainThreadGate gate;
  QMetaObject::invokeMethod(&app(), "aboutToQuit", Qt::DirectConnection);
  EXPECT_TRUE(gate.closed());
}

}  // namespace
}  // namespace oblanto
