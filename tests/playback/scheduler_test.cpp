/*
 * Runs the playback control against a simulated clock and checks which schedule wins at a given
 * moment and what the player then shows. Each test sets up a harness at a chosen local time, adds
 * the sample group with the shared schedules, starts the control and moves the timers forward, so
 * state changes only as timers fire or the test calls the control. Expectations are read from the
 * harness state and from the control's scheduler. The dates are fixed to a Wednesday and the
 * Thursday after it, because the weekday flags decide which windows open.
 */
#include <gtest/gtest.h>

#include "fixture_trees.h"
#include "playback_harness.h"

namespace oblanto {
namespace {

using testing::localTime;
using testing::PlaybackHarness;
using testing::sampleGroup;
using testing::TreeNode;

// p2 every weekday morning, p3 on Wednesday noon at a higher priority, ch2 at night across midnight.
constexpr const char* kSchedules = R"(<schedules version="1.0">
  <schedule id="morning" name="Morning" element="p2" priority="1"
            monday="true" tuesday="true" wednesday="true" thursday="true" friday="true"
            from="08:00:00.000" to="12:00:00.000"/>
  <schedule id="noon" name="Noon" element="p3" priority="5" wednesday="true"
            from="11:00:00.000" to="13:00:00.000"/>
  <schedule id="night" name="Night" element="ch2" priority="2" from="22:00:00.000" to="02:00:00.000"/>
</schedules>)";

TEST(SchedulerPlayback, FollowsTheSchedulesThroughTheDay) {
  PlaybackHarness h(localTime("2026-12-16 07:59:00"));  // a Wednesday
  h.addGroup("g", sampleGroup, kSchedules);
  auto& c = h.start();
  ASSERT_NE(c.scheduler(), nullptr);
  EXPECT_EQ(c.scheduler()->schedules().size(), 3U);
  // Schedules are loaded but none of their windows is open at 07:59, so the homepage program plays
  // while the scheduler still counts as active.
  EXPECT_EQ(h.state().schedulerState, SCHEDULER_STATE::ACTIVE_OTHER_CONTENT);
  EXPECT_EQ(h.state().playerState, PLAYER_STATE::HOMEPAGE);
  EXPECT_EQ(h.program(), "p1");

  // A window includes its first instant: the change is expected at exactly 08:00:00, not at a
  // later tick.
  h.timers.advanceTo(localTime("2026-12-16 08:00:00"));
  EXPECT_EQ(h.state().playerState, PLAYER_STATE::SCHEDULER);
  EXPECT_EQ(h.state().schedulerState, SCHEDULER_STATE::ACTIVE);
  EXPECT_EQ(h.program(), "p2");
  ASSERT_NE(c.scheduler()->running(), nullptr);
  EXPECT_EQ(c.scheduler()->running()->id, "morning");

  // The program scope keeps the schedule's program on the walk.
  h.timers.advanceTo(localTime("2026-12-16 10:59:59"));
  EXPECT_EQ(h.program(), "p2");
  // Both the morning and the noon windows are open from 11:00 to 12:00, and priority 5 beats
  // priority 1.
  h.timers.advanceTo(localTime("2026-12-16 11:00:00"));
  EXPECT_EQ(c.scheduler()->running()->id, "noon");
  EXPECT_EQ(h.program(), "p3");
  // The end of a window is exclusive. Morning closed at 12:00 behind the running noon schedule, so
  // at 13:00 nothing is left and the homepage returns.
  h.timers.advanceTo(localTime("2026-12-16 13:00:00"));
  EXPECT_EQ(c.scheduler()->running(), nullptr);
  EXPECT_EQ(h.state().playerState, PLAYER_STATE::HOMEPAGE);
  EXPECT_EQ(h.state().schedulerState, SCHEDULER_STATE::ACTIVE_OTHER_CONTENT);
  EXPECT_EQ(h.program(), "p1");

  // The element of this schedule is a channel, so the scope becomes channel and the program
  // reported is one inside ch2, here p3.
  h.timers.advanceTo(localTime("2026-12-16 22:00:00"));
  EXPECT_EQ(c.scheduler()->running()->id, "night");
  EXPECT_EQ(h.program(), "p3");
  EXPECT_EQ(c.scope(), PlaylistLevel::channel);
  // An end earlier than the start (22:00 to 02:00) belongs to the next day, so the window stays
  // open over midnight up to, but not including, 02:00.
  h.timers.advanceTo(localTime("2026-12-17 01:59:59"));
  EXPECT_EQ(c.scheduler()->running()->id, "night");
  h.timers.advanceTo(localTime("2026-12-17 02:00:00"));
  EXPECT_EQ(c.scheduler()->running(), nullptr);
  EXPECT_EQ(h.program(), "p1");

  // Thursday morning: the weekday schedule again; its next start is Friday 08:00... no: the night.
  h.timers.advanceTo(localTime("2026-12-17 08:00:00"));
  EXPECT_EQ(c.scheduler()->running()->id, "morning");
  // Noon is set for Wednesday only, so on Thursday the next window to open after 08:00 is the
  // night one.
  EXPECT_EQ(c.scheduler()->nextStartDate(), localTime("2026-12-17 22:00:00"));
  // Re-arming must replace timers instead of piling them up, even after a simulated day of
  // boundaries.
  EXPECT_LT(h.timers.pendingCount(), 10U);
}

// The boundary timer is armed for at least the time left, so a start just before a window opens
// neither fires early and re-arms for the same boundary in a loop nor misses the window.
TEST(SchedulerPlayback, AStartJustBeforeABoundaryWaitsForItOnce) {
  using std::chrono::microseconds;
  // 800 microseconds is less than one whole millisecond: a wait cut down to milliseconds would be
  // zero and fire before the boundary. The zero case starts exactly on the boundary.
  for (microseconds before : {microseconds(1000), microseconds(800), microseconds(0)}) {
    SCOPED_TRACE(before.count());
    PlaybackHarness h(localTime("2026-12-16 08:00:00") - before);
    h.addGroup("g", sampleGroup, kSchedules);
    auto& c = h.start();
    const std::size_t fired = h.timers.advanceTo(localTime("2026-12-16 08:00:01"));
    ASSERT_NE(c.scheduler()->running(), nullptr);
    EXPECT_EQ(c.scheduler()->running()->id, "morning");
    EXPECT_EQ(h.program(), "p2");
    // A timer re-armed again and again for the same boundary would show up here as a large number
    // of fired timers.
    EXPECT_LT(fired, 20U);
    EXPECT_LT(h.timers.pendingCount(), 10U);
  }
}

TEST(SchedulerPlayback, ManualPlayLastsUntilTheNextBoundary) {
  PlaybackHarness h(localTime("2026-12-16 08:30:00"));
  h.addGroup("g", sampleGroup, kSchedules);
  auto& c = h.start();
  EXPECT_EQ(h.program(), "p2");
  c.current().setTrigger(TriggerKind::CLOUD_PLAY);
  ASSERT_TRUE(c.play(c.findGroup("p1"), PlaylistLevel::slide, true));
  h.timers.advanceTo(localTime("2026-12-16 10:59:00"));  // many one-minute checks: manual play is kept
  EXPECT_EQ(h.program(), "p1");
  EXPECT_EQ(h.state().playerState, PLAYER_STATE::MANUAL);
  h.timers.advanceTo(localTime("2026-12-16 11:00:00"));  // the winner changes
  EXPECT_EQ(h.program(), "p3");
  EXPECT_EQ(h.state().playerState, PLAYER_STATE::SCHEDULER);

  // An explicit check brings the running schedule back after a manual play.
  ASSERT_TRUE(c.play(c.findGroup("p1"), PlaylistLevel::slide, true));
  c.scheduler()->checkSchedules();
  EXPECT_EQ(h.program(), "p3");
}

TEST(SchedulerPlayback, StopSilencesTheSchedulerUntilPlay) {
  PlaybackHarness h(localTime("2026-12-16 07:30:00"));
  h.addGroup("g", sampleGroup, kSchedules);
  auto& c = h.start();
  c.stop(Trigger(TriggerKind::CLOUD_STOP));
  EXPECT_EQ(h.state().trigger.description(), "cloud_stop");
  // The 08:00 boundary passes during the stop and must not start anything; "-" is the program
  // reported when nothing plays.
  h.timers.advanceTo(localTime("2026-12-16 09:00:00"));
  EXPECT_EQ(h.program(), "-");
  c.play();
  // The clock is not moved: 09:00 already lies inside the morning window, so the schedule has to
  // be picked up at once and not at the next boundary.
  h.timers.runDue();
  EXPECT_EQ(h.program(), "p2");
  EXPECT_EQ(h.state().schedulerState, SCHEDULER_STATE::ACTIVE);
}

TEST(SchedulerPlayback, InvalidElementFallsToTheNextCandidate) {
  PlaybackHarness h(localTime("2026-12-16 11:30:00"));
  h.addGroup("g", [] {
    auto root = sampleGroup();
    // Both slides of p3 are made invalid for every time before the control sees the tree. At 11:30
    // noon would win by priority, but with nothing valid to play the morning schedule takes its
    // place.
    for (const char* id : {"p3-main-s1", "p3-main-s2"}) {
      const_cast<TreeNode&>(static_cast<const TreeNode&>(*root->findGroup(id))).setValidity([](TimePoint) { return false; });
    }
    return root;
  }, kSchedules);
  auto& c = h.start();
  ASSERT_NE(c.scheduler()->running(), nullptr);
  EXPECT_EQ(c.scheduler()->running()->id, "morning");
  EXPECT_EQ(h.program(), "p2");
}

TEST(SchedulerPlayback, ContentDrivenIdleCheckStopsAndBooksTheWake) {
  PlaybackHarness h(localTime("2026-12-16 13:30:00"));
  // The setting has to be on before the control starts, since the idle check is expected in the
  // first run of due timers. At 13:30 on a Wednesday no window is open.
  settings::contentDrivenSchedule.set(true);
  h.addGroup("g", sampleGroup, kSchedules);
  int sleeps = 0;
  std::optional<TimePoint> wakeAt;
  auto env = h.environment();
  // The sleep command is replaced in a copy of the environment, so the control and its driver are
  // built by hand below instead of through the harness's start().
  env.sleepCommand = [&](PlayControl& control) {
    ++sleeps;
    wakeAt = control.scheduler()->nextStartDate();
    return true;
  };
  h.control = std::make_unique<MainPlayControl>(env);
  h.driver = std::make_unique<HeadlessSlideDriver>(*h.control);
  h.control->start();
  h.timers.runDue();
  EXPECT_EQ(h.state().trigger.kind, TriggerKind::STANDBY_STOP);
  EXPECT_EQ(h.state().playerState, PLAYER_STATE::STOP);
  EXPECT_EQ(sleeps, 1);
  EXPECT_EQ(wakeAt, localTime("2026-12-16 22:00:00"));
  h.timers.advanceTo(localTime("2026-12-16 21:59:00"));
  EXPECT_EQ(sleeps, 1);  // not stopped again at every boundary
  EXPECT_EQ(h.program(), "-");
  // Unlike the cloud stop tested above, a standby stop leaves the scheduler able to start the next
  // window by itself.
  h.timers.advanceTo(localTime("2026-12-16 22:00:00"));
  EXPECT_EQ(h.program(), "p3");
  EXPECT_EQ(h.state().playerState, PLAYER_STATE::SCHEDULER);
}

}  // namespace
}  // namespace oblanto
