/*
 * Tests a timer whose delay may be longer than one Qt timer can wait. The tests set a manual clock
 * by hand while real waits of 20 ms pass in the event loop, so 30 days are covered in a fraction
 * of a second. Setting the clock runs nothing by itself: the loop must spin afterwards, so that
 * the wait under way ends and the clock is read again.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <vector>

#include "core/long_timer.h"
#include "support/event_loop_wait.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;
using testing::spinFor;
using testing::spinUntil;

// The longest single wait shortened to 20 ms stands for Qt's 24.8 days, so that a delay of 30 days
// over a manual clock is a chain of such waits, each measured against the clock.
constexpr auto kShortWait = 20ms;
constexpr auto kThirtyDays = std::chrono::hours(24 * 30);

class LongTimerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "long_timer_test";
    static char* argv[] = {name, nullptr};
    // Qt allows one application object per process, so an existing one is kept. It holds on to
    // argc and argv for its whole life, which is why they are static.
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
  }

  ManualClock clock_{TimePoint{} + std::chrono::hours(1000)};
  // Members are built in the order of their declaration, so this has to stay below clock_.
  const TimePoint start_ = clock_.now();
};

TEST_F(LongTimerTest, ADelayLongerThanOneWaitRunsAtItsDeadline) {
  LongTimer timer(clock_, kShortWait);
  int fired = 0;
  timer.start(kThirtyDays, [&] { ++fired; });
  spinFor(200);  // ten waits
  EXPECT_EQ(fired, 0) << "the first wait's end is not the deadline";
  EXPECT_TRUE(timer.isActive());
  // The minute that remains is still far more than one wait of 20 ms, so the chain has to go on.
  clock_.set(start_ + kThirtyDays - 1min);
  spinFor(200);
  EXPECT_EQ(fired, 0) << "a minute before the deadline";
  clock_.set(start_ + kThirtyDays);
  EXPECT_TRUE(spinUntil([&] { return fired > 0; }, 10000));
  spinFor(100);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(timer.isActive());
}

TEST_F(LongTimerTest, ADelayWithinOneWaitIsOneQtTimerWhateverTheClock) {
  LongTimer timer(clock_, kShortWait);
  int fired = 0;
  timer.start(5ms, [&] { ++fired; });  // the manual clock never gets there
  EXPECT_TRUE(spinUntil([&] { return fired > 0; }, 10000));
  timer.start(-5s, [&] { ++fired; });  // counts as 0
  EXPECT_TRUE(spinUntil([&] { return fired > 1; }, 10000));
}

TEST_F(LongTimerTest, StopAndANewStartDropThePendingCallback) {
  LongTimer timer(clock_, kShortWait);
  std::vector<int> fired;
  timer.start(kThirtyDays, [&] { fired.push_back(1); });
  timer.stop();
  EXPECT_FALSE(timer.isActive());
  timer.start(kThirtyDays, [&] { fired.push_back(2); });
  timer.start(kThirtyDays + 1h, [&] { fired.push_back(3); });
  // This is the second start's deadline. Only the third start, due an hour later, may still be
  // pending, so a callback here would come from a start that was replaced.
  clock_.set(start_ + kThirtyDays);
  spinFor(200);
  EXPECT_TRUE(fired.empty());
  clock_.set(start_ + kThirtyDays + 1h);
  EXPECT_TRUE(spinUntil([&] { return !fired.empty(); }, 10000));
  EXPECT_EQ(fired, std::vector<int>{3});
}

TEST_F(LongTimerTest, ASingleShotRunsOnceAtItsDeadlineAndNotAfterItsContextWent) {
  auto context = std::make_unique<QObject>();
  int fired = 0;
  LongTimer::singleShot(
      context.get(), kThirtyDays, [&] { ++fired; }, clock_, kShortWait);
  spinFor(100);
  EXPECT_EQ(fired, 0);
  clock_.set(start_ + kThirtyDays);
  EXPECT_TRUE(spinUntil([&] { return fired > 0; }, 10000));
  spinFor(100);
  EXPECT_EQ(fired, 1);
  // Spinning the loop need not have delivered deferred deletions, so they are sent here before the
  // children are counted.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(context->findChildren<LongTimer*>().empty()) << "the timer goes once it has run";

  LongTimer::singleShot(
      context.get(), 1h, [&] { ++fired; }, clock_, kShortWait);
  // The context goes while the second timer is pending. The clock then reaches that timer's
  // deadline, one hour on, and the count must stay at 1.
  context.reset();
  clock_.set(start_ + kThirtyDays + 1h);
  spinFor(200);
  EXPECT_EQ(fired, 1);
}

}  // namespace
}  // namespace oblanto
