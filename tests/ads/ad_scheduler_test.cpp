/*
 * Drives an AdScheduler through hand-made days on a manual clock and checks which play is current,
 * which are announced ahead and which days get planned. A test fills the planner's days first and
 * then calls make(), because starting the scheduler asks for the first day at once. Moving the
 * clock then fires the scheduler's timers, and its listener logs a snapshot at each change. Two
 * tests build a scheduler by hand instead, as they need other player groups or a build that runs
 * later.
 */
#include "ads/ad_scheduler.h"

#include <gtest/gtest.h>

#include <map>

#include "playback/playback_timers.h"
#include "support/generated_orders.h"
#include "support/stored_display_groups.h"

namespace oblanto {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;
using testing::OrderItem;

// 2025-03-10 (a Monday) 00:00 UTC.
const TimePoint kMonday{seconds(1741564800)};

// Adding 24 hours per day lands on midnight because the tests plan in UTC, which has no clock
// changes: on(1, hours(9)) is 09:00 on 11 March.
TimePoint on(int day, std::chrono::seconds time) { return kMonday + hours(24 * day) + time; }

// The start is spelled std::chrono::seconds because the member named seconds hides the type inside
// this struct.
struct Play {
  std::chrono::seconds start;  // in the day
  // The length, handed on as the element's mediaDuration; it may end well before the next play
  // starts and so leave a gap.
  double seconds;
};

// A planner of hand-made days: each day's plays, in play order, of the one accepted position.
class FakePlanner {
 public:
  std::map<int, std::vector<Play>> days;  // day after kMonday → plays
  // One entry per call in call order, repeats included, so comparing the whole list also shows
  // that no day was planned twice.
  std::vector<int> asked;

  DayPlan plan(const PlanRequest& r) {
    // Dividing two durations gives a plain count: a day starting at 00:00 on 11 March is 24 h
    // after kMonday, hence day 1.
    const int day = static_cast<int>((r.day.start(r.zone) - kMonday) / hours(24));
    asked.push_back(day);
    DayPlan p;
    p.day = r.day;
    p.start = r.day.start(r.zone);
    p.end = r.day.plusDays(1).start(r.zone);
    // Indexing the map adds an empty list for a day the test did not set, so such a day comes back
    // as a plan without plays.
    for (const Play& play : days[day]) {
      AdschedulerElement e(r.positions.at(0));
      // Each play gets its own copy of the position, since the length set on it differs from play
      // to play and must not change the order's position.
      auto position = std::make_shared<OrderPosition>(*r.positions.at(0));
      position->mediaDuration = play.seconds;
      e.position = position;
      e.playbackDate = p.start + play.start;
      p.elements.push_back(e);
    }
    return p;
  }
};

class AdSchedulerTest : public ::testing::Test {
 protected:
  // May be called again within a test. The environment keeps a plain pointer to the timers, so the
  // old scheduler has to go before they are replaced.
  void make(TimePoint start, bool preloading = true) {
    scheduler_.reset();  // walks on the old timers
    timers_ = std::make_unique<ManualPlaybackTimers>(start);
    AdScheduler::Environment env;
    env.timers = timers_.get();
    env.timeZone = [] { return TimeZone::utc(); };
    env.displayGroupsFile = displayGroups_.source();
    env.playerGroups = [] { return std::vector<std::string>{"pg"}; };
    // Captured by value: the scheduler keeps this function after make() has returned and the
    // parameter is gone.
    env.preloading = [preloading] { return preloading; };
    env.advancedLogging = [] { return false; };
    env.planner = [this](AdAlgorithm, const PlanRequest& r) { return planner_.plan(r); };
    scheduler_ =
        std::make_unique<AdScheduler>("group", testing::decodedOrders({OrderItem{"a", "order", "x"}}, TimeZone::utc()),
                                      AdAlgorithm::autoDistributed, std::move(env));
    // Set before start(), so that changes made while starting are logged too.
    scheduler_->setListener({[this] { currents_.push_back(current()); }, [this] { preloads_.push_back(preloaded()); }});
    scheduler_->start();
  }

  // The current element as (play start, seconds); the placeholder has no start.
  std::pair<std::optional<TimePoint>, double> current() const {
    const auto& e = scheduler_->currentElement();
    // The placeholder is told apart by its id. Its length is still returned, which lets a test
    // check how long it is meant to stand.
    if (e.position->id == kImageFillId) return {std::nullopt, e.position->mediaDuration};
    return {e.playbackDate, e.position->mediaDuration};
  }
  std::vector<TimePoint> preloaded() const {
    std::vector<TimePoint> out;
    for (const auto& e : scheduler_->preloadElements()) out.push_back(*e.playbackDate);
    return out;
  }

  testing::StoredDisplayGroups displayGroups_;
  FakePlanner planner_;
  std::unique_ptr<ManualPlaybackTimers> timers_;
  // Declared after the timers and the planner it uses, so it is destroyed before them.
  std::unique_ptr<AdScheduler> scheduler_;
  std::vector<std::pair<std::optional<TimePoint>, double>> currents_;
  std::vector<std::vector<TimePoint>> preloads_;
};

// The day covered by plays of ten minutes from 00:00 on.
std::vector<Play> tenMinutePlays() {
  // 144 plays of 600 s fill 24 hours exactly: the last starts at 23:50 and ends at midnight, so
  // some play is under way at every moment of the day.
  std::vector<Play> plays;
  for (int i = 0; i < 144; ++i) plays.push_back({minutes(10 * i), 600});
  return plays;
}

TEST_F(AdSchedulerTest, EachPlayBecomesCurrentAtItsDateAndIsAnnouncedTwoMinutesBefore) {
  for (const bool preloading : {true, false}) {
    SCOPED_TRACE(preloading);
    currents_.clear();
    preloads_.clear();
    planner_ = {};
    planner_.days[0] = tenMinutePlays();
    make(on(0, minutes(15)), preloading);
    ASSERT_EQ(scheduler_->data().size(), 144u);
    EXPECT_EQ(current().first, on(0, minutes(10)));  // the play under way at the start
    // k = 2 is the play at 00:20, the first one after the 00:10 play that is under way at 00:15;
    // the last one checked is at 00:50.
    for (int k = 2; k < 6; ++k) {
      const TimePoint start = on(0, minutes(10 * k));
      timers_->advanceTo(start - AdScheduler::kPreloadAhead - seconds(1));
      EXPECT_EQ(current().first, start - minutes(10));
      // A second too early this play must not be announced yet; an empty list and one ending in
      // another play both pass.
      EXPECT_TRUE(preloaded().empty() || preloaded().back() != start) << k;
      timers_->advanceTo(start - AdScheduler::kPreloadAhead);
      if (preloading) {
        EXPECT_EQ(preloaded(), std::vector<TimePoint>{start}) << k;
      } else {
        EXPECT_TRUE(preloaded().empty()) << k;
      }
      timers_->advanceTo(start - std::chrono::milliseconds(1));
      EXPECT_EQ(current().first, start - minutes(10));
      timers_->advanceTo(start);
      EXPECT_EQ(current().first, start) << k;
      EXPECT_TRUE(preloaded().empty()) << k;  // the current play is no longer announced
    }
    // The log holds every notice, also those between the checks above. Notices may come, but none
    // may carry an element.
    if (!preloading) {
      for (const auto& list : preloads_) EXPECT_TRUE(list.empty());
    }
  }
}

TEST_F(AdSchedulerTest, APlayStartingAtTheStartIsCurrentAtOnceAndAStartBetweenPlaysWaitsForTheNext) {
  planner_.days[0] = tenMinutePlays();
  make(on(0, minutes(10)));
  EXPECT_EQ(current().first, on(0, minutes(10)));
  planner_ = {};
  // The 10:00 play lasts 60 s and is over by 10:01, so a start at 10:05 falls into the gap and
  // must not pick it up again.
  planner_.days[0] = {{hours(10), 60}, {hours(11), 60}};
  make(on(0, hours(10) + minutes(5)));
  EXPECT_EQ(current().first, std::nullopt);
  timers_->advanceTo(on(0, hours(11)) - AdScheduler::kPreloadAhead);
  EXPECT_EQ(preloaded(), std::vector<TimePoint>{on(0, hours(11))});
  timers_->advanceTo(on(0, hours(11)));
  EXPECT_EQ(current().first, on(0, hours(11)));
}

// The second play at 00:10 must not ask for tomorrow yet, the third at 00:20 must. At midnight the
// list in data() is replaced by the new day's.
TEST_F(AdSchedulerTest, TomorrowIsPlannedAfterTheThirdPlayAndStartsAtMidnight) {
  planner_.days[0] = tenMinutePlays();
  planner_.days[1] = tenMinutePlays();
  make(on(0, seconds(0)));
  timers_->advanceTo(on(0, minutes(10)));
  EXPECT_EQ(planner_.asked, std::vector<int>{0});
  timers_->advanceTo(on(0, minutes(20)));  // the third play
  EXPECT_EQ(planner_.asked, (std::vector<int>{0, 1}));
  EXPECT_TRUE(scheduler_->hasNextDay());
  timers_->advanceTo(on(1, seconds(0)) - AdScheduler::kPreloadAhead);
  EXPECT_EQ(preloaded(), std::vector<TimePoint>{on(1, seconds(0))});  // announced across midnight
  timers_->advanceTo(on(1, seconds(0)) - std::chrono::milliseconds(1));
  EXPECT_EQ(current().first, on(0, hours(24) - minutes(10)));
  timers_->advanceTo(on(1, seconds(0)));
  EXPECT_EQ(current().first, on(1, seconds(0)));
  EXPECT_EQ(scheduler_->data().front().playbackDate, on(1, seconds(0)));
  timers_->advanceTo(on(1, minutes(20)));
  EXPECT_EQ(planner_.asked, (std::vector<int>{0, 1, 2}));  // and the day after, once
}

// A day this short never reaches a third play, so the next day has to be planned when the last
// play starts. Day 1 with its two plays does the same at 11:00.
TEST_F(AdSchedulerTest, ADayOfOnePlayGoesOnToTheNextDay) {
  planner_.days[0] = {{hours(10), 300}};
  planner_.days[1] = {{hours(9), 60}, {hours(11), 60}};
  make(on(0, hours(8)));
  EXPECT_EQ(current().first, std::nullopt);  // nothing plays yet
  timers_->advanceTo(on(0, hours(10)));
  EXPECT_EQ(current().first, on(0, hours(10)));
  EXPECT_EQ(planner_.asked, (std::vector<int>{0, 1}));  // the list ran out: tomorrow at once
  timers_->advanceTo(on(1, hours(9)));
  EXPECT_EQ(current().first, on(1, hours(9)));
  timers_->advanceTo(on(1, hours(11)));
  EXPECT_EQ(current().first, on(1, hours(11)));
  EXPECT_EQ(planner_.asked, (std::vector<int>{0, 1, 2}));
}

// Day 0 is not set and day 1 is set empty, which the planner answers alike. With no play to
// trigger planning ahead, each following day is asked for only at midnight.
TEST_F(AdSchedulerTest, ADayWithoutPlaysWaitsForItsEndThenPlansTheNext) {
  planner_.days[1] = {};
  planner_.days[2] = {{hours(6), 60}, {hours(7), 60}, {hours(8), 60}};
  make(on(0, hours(8)));
  EXPECT_EQ(planner_.asked, std::vector<int>{0});
  timers_->advanceTo(on(1, seconds(0)));
  EXPECT_EQ(planner_.asked, (std::vector<int>{0, 1}));
  EXPECT_EQ(current().first, std::nullopt);
  timers_->advanceTo(on(2, seconds(0)));
  EXPECT_EQ(planner_.asked, (std::vector<int>{0, 1, 2}));
  timers_->advanceTo(on(2, hours(7)));
  EXPECT_EQ(current().first, on(2, hours(7)));
  // At 07:00 the play at 08:00 is still ahead, so a timer must be pending for it.
  EXPECT_EQ(timers_->nextFireTime().has_value(), true);  // the walk goes on
}

TEST_F(AdSchedulerTest, ALateTimerGoesOnToThePlayUnderWay) {
  planner_.days[0] = tenMinutePlays();
  make(on(0, seconds(0)));
  // The machine slept through two plays: the timer fires late and the third play is current.
  timers_->manualClock().set(on(0, minutes(25)));
  // Setting the clock first and running the due timers afterwards makes the timer for 00:10 see
  // 00:25. The scheduler must choose by the clock and land on 00:20, not step to the next play in
  // the list.
  timers_->runDue();
  EXPECT_EQ(current().first, on(0, minutes(20)));
}

TEST_F(AdSchedulerTest, ResetStopsTheWalkWithALongPlaceholder) {
  planner_.days[0] = tenMinutePlays();
  make(on(0, minutes(5)));
  // The 00:20 play is announced at this moment, so the reset has an announcement to withdraw.
  timers_->advanceTo(on(0, minutes(20)) - AdScheduler::kPreloadAhead);
  ASSERT_FALSE(preloaded().empty());
  scheduler_->reset();
  // 100'000'000 s is a little over three years.
  EXPECT_EQ(current(), (std::pair<std::optional<TimePoint>, double>{std::nullopt, 100'000'000}));
  EXPECT_TRUE(preloaded().empty());
  // Counted after the reset, whose own change to the placeholder is not at issue. The three hours
  // that follow pass the dates of seventeen plays, from 00:20 to 03:00, and none may cause a
  // notice.
  const auto changes = currents_.size();
  timers_->advanceTo(on(0, hours(3)));
  EXPECT_EQ(currents_.size(), changes);
  EXPECT_EQ(scheduler_->data().size(), 144u);  // the plan stays
}

// Built by hand because make() always reports the group "pg". The planner must not even be asked,
// so the check is on its call log as well as on the empty plan.
TEST_F(AdSchedulerTest, APlayerOfNoBookedGroupPlansNothing) {
  timers_ = std::make_unique<ManualPlaybackTimers>(on(0, seconds(0)));
  AdScheduler::Environment env;
  env.timers = timers_.get();
  env.timeZone = [] { return TimeZone::utc(); };
  env.displayGroupsFile = displayGroups_.source();
  env.playerGroups = [] { return std::vector<std::string>{"elsewhere"}; };
  env.planner = [this](AdAlgorithm, const PlanRequest& r) { return planner_.plan(r); };
  AdScheduler other("group", testing::decodedOrders({OrderItem{"a", "order", "x"}}, TimeZone::utc()),
                    AdAlgorithm::autoDistributed, env);
  other.start();
  EXPECT_TRUE(planner_.asked.empty());
  EXPECT_TRUE(other.data().empty());
}

TEST_F(AdSchedulerTest, ACancelledBuildIsNotWalked) {
  planner_.days[0] = tenMinutePlays();
  timers_ = std::make_unique<ManualPlaybackTimers>(on(0, seconds(0)));
  // Holds each build as its work and its completion, to be run by the test when it chooses.
  // Declared before the scheduler, whose environment refers to it.
  std::vector<std::pair<std::function<void()>, std::function<void()>>> queued;
  AdScheduler::Environment env;
  env.timers = timers_.get();
  env.offMainThread = [&](std::function<void()> work, std::function<void()> done) { queued.emplace_back(work, done); };
  env.timeZone = [] { return TimeZone::utc(); };
  env.displayGroupsFile = displayGroups_.source();
  env.playerGroups = [] { return std::vector<std::string>{"pg"}; };
  env.planner = [this](AdAlgorithm, const PlanRequest& r) {
    EXPECT_TRUE(r.stop.stop_requested());  // the build sees the cancel
    return planner_.plan(r);
  };
  AdScheduler other("group", testing::decodedOrders({OrderItem{"a", "order", "x"}}, TimeZone::utc()),
                    AdAlgorithm::autoDistributed, env);
  other.start();
  // Cancelled after the build was queued but before it runs, so the request's stop token is
  // already set when the planner is called.
  other.cancel();
  ASSERT_EQ(queued.size(), 1u);
  queued[0].first();
  // The planner still returns its 144 plays, so the empty data shows that the completion dropped
  // the result, and no pending timer means that no walk began.
  queued[0].second();
  EXPECT_TRUE(other.data().empty());
  EXPECT_EQ(timers_->pendingCount(), 0u);
}

}  // namespace
}  // namespace oblanto
