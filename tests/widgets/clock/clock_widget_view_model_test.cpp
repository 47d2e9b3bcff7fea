/*
 * Drives the clock's view model and the date-and-time line through simulated time and checks when
 * they change and what they show. The models get their clock, timers and time zone from a
 * PlayControl that the fixture builds over manual timers, so time moves only when a test advances
 * it. A model ticks from its construction until it is stopped or destroyed, with one timer waiting
 * at a time, and the number of waiting timers shows whether one was left behind or doubled. One
 * test swaps in timers that run apart from the wall clock, to set the clock while a tick waits.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>

#include "factory/default_component_factory.h"
#include "playback/model/group_play_node.h"
#include "playback/play_control.h"
#include "playback/schedule_test_support.h"
#include "playback/slide_view_model.h"
#include "support/content_elements.h"
#include "support/temp_dir.h"
#include "widgets/clock/clock_widget_view_model.h"
#include "widgets/text/text_view_model.h"
#include "widgets/ticker/date_and_time_line.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;

const TimeZone& utc() {
  static const TimeZone zone = TimeZone::utc();
  return zone;
}

// A controller over manual timers whose time zone a test may change.
class ClockModel : public ::testing::Test {
 protected:
  // The start lies 400 ms into a second, so the first tick is due after 600 ms and a clock that
  // merely counted whole seconds from its start would be caught.
  ClockModel() : home_("OBLANTO_HOME", dir_.path().string()), timers_(testing::localTime("2026-03-05 10:15:07.400", utc())) {
    PlaybackEnvironment env;
    env.timers = &timers_;
    env.factory = &factory_;
    env.timeZone = [this] { return zone_; };
    env.contentDirectory = [this] { return dir_.path(); };
    control_ = std::make_unique<PlayControl>(env);
  }
  // Without a style the element gets no metadata entry at all, rather than an entry without a
  // value.
  std::shared_ptr<ContentType> clockElement(std::optional<std::string> style = std::nullopt) {
    auto c = testing::element("clock", ComponentType::clock);
    if (style) {
      MetaType m;
      m.name = "style";
      m.value = style;
      c->editMetadata().push_back(m);
    }
    return c;
  }
  // The model starts to tick as soon as it is built. A test that counts other timers has to call
  // stop(0.0) on it first.
  std::unique_ptr<ClockWidgetViewModel> make(std::optional<std::string> style = std::nullopt) {
    auto c = clockElement(std::move(style));
    ContentRef ref = testing::refOf(*c);
    return std::make_unique<ClockWidgetViewModel>(c, ref, *control_);
  }
  // Reads the text in the zone set at the moment of the call, so the same text means another
  // instant once a test has changed zone_.
  TimePoint at(const std::string& text) { return testing::localTime(text, zone_); }
  static int second(const ClockWidgetViewModel& m) { return m.localTime().second; }

  testing::TempDir dir_;
  testing::ScopedEnv home_;
  TimeZone zone_ = utc();
  ManualPlaybackTimers timers_;
  DefaultComponentFactory factory_;
  std::unique_ptr<PlayControl> control_;
};

// style() keeps the number as it was read, while appearance() falls back for unknown ones: "12"
// gives 12 and 1.
TEST_F(ClockModel, StyleFromTheMetadata) {
  struct Case {
    std::optional<std::string> value;
    qint64 style;
    int appearance;
  };
  const Case cases[] = {{std::nullopt, 1, 1}, {"3", 3, 3},  {"+3", 3, 3},   {" 3", 1, 1},   {"3.0", 1, 1},
                        {"three", 1, 1},      {"12", 12, 1}, {"-1", -1, 1}, {"99999999999999999999", 1, 1},
                        {"5", 5, 5},          {"0", 0, 1}};
  for (const auto& c : cases) {
    auto m = make(c.value);
    EXPECT_EQ(m->style(), c.style) << c.value.value_or("none");
    EXPECT_EQ(m->appearance(), c.appearance) << c.value.value_or("none");
  }
}

TEST_F(ClockModel, TicksOnEveryWholeSecondFromTheNextOne) {
  auto m = make();
  EXPECT_EQ(m->timePoint(), at("2026-03-05 10:15:07.400"));
  EXPECT_EQ(second(*m), 7);
  int published = 0;
  QObject::connect(m.get(), &ClockWidgetViewModel::timeChanged, [&] { ++published; });
  timers_.advanceTo(at("2026-03-05 10:15:07.999"));
  EXPECT_EQ(published, 0);
  // The aligned start shows its second: 08 is not skipped.
  timers_.advanceTo(at("2026-03-05 10:15:08.000"));
  EXPECT_EQ(published, 1);
  EXPECT_EQ(m->timePoint(), at("2026-03-05 10:15:08.000"));
  EXPECT_EQ(timers_.nextFireTime(), at("2026-03-05 10:15:09.000"));
  timers_.advanceTo(at("2026-03-05 10:15:09.000"));
  EXPECT_EQ(second(*m), 9);
  timers_.advanceTo(at("2026-03-05 10:16:09.000"));
  // One at 10:15:08, one at 10:15:09 and sixty more up to 10:16:09. A long advance runs each tick
  // in turn and does not merge them.
  EXPECT_EQ(published, 62);
  EXPECT_EQ(m->localTime().minute, 16);
  EXPECT_EQ(m->secondAngle(), 54);
  EXPECT_EQ(timers_.pendingCount(), 1U);
}

TEST_F(ClockModel, StopAndDestructionLeaveNoTimer) {
  auto m = make();
  EXPECT_TRUE(m->ticking());
  m->play();
  timers_.advance(1s);
  m->stop(0.0);
  EXPECT_FALSE(m->ticking());
  EXPECT_EQ(timers_.pendingCount(), 0U);
  const TimePoint shown = m->timePoint();
  timers_.advance(5s);
  // A stopped clock keeps the last time it showed, though the clock beneath it has moved on by
  // five seconds.
  EXPECT_EQ(m->timePoint(), shown);

  auto other = make();
  EXPECT_EQ(timers_.pendingCount(), 1U);
  other.reset();
  EXPECT_EQ(timers_.pendingCount(), 0U);
  // The plain stop, with the element's out-transition, ends it too.
  auto third = make();
  third->play();
  third->stop();
  EXPECT_EQ(timers_.pendingCount(), 0U);
}

TEST_F(ClockModel, PlayAfterStopRealignsOnTheSecond) {
  auto m = make();
  m->stop(0.0);
  timers_.advanceTo(at("2026-03-05 10:15:20.250"));
  m->play();
  EXPECT_EQ(m->timePoint(), at("2026-03-05 10:15:20.250"));  // now, not the time of the stop
  EXPECT_EQ(timers_.nextFireTime(), at("2026-03-05 10:15:21.000"));
  m->play();  // a second play keeps the one tick
  EXPECT_EQ(timers_.pendingCount(), 1U);
  timers_.advanceTo(at("2026-03-05 10:15:21.000"));
  EXPECT_EQ(second(*m), 21);
  // Pause keeps the clock going.
  m->pause(false);
  timers_.advanceTo(at("2026-03-05 10:15:22.000"));
  EXPECT_EQ(second(*m), 22);
}

// Timers that run on a steady clock, as the system's do, under a wall clock that can be set.
class SteadyTimers final : public PlaybackTimers {
 public:
  explicit SteadyTimers(TimePoint wall) : wall_(wall) {}
  const Clock& clock() const override { return wall_; }
  // The delay is measured on steady time, so setting the wall clock later does not move the timer.
  // A negative delay counts as due now. Ids rise from 1.
  Id start(std::chrono::milliseconds delay, std::function<void()> callback) override {
    pending_[next_] = {steady_ + std::max(delay, 0ms), std::move(callback)};
    return next_++;
  }
  void cancel(Id id) override { pending_.erase(id); }
  std::optional<TimePoint> fireTime(Id) const override { return std::nullopt; }
  // Lets steady time pass; the wall clock moves with it.
  int pass(std::chrono::milliseconds d) {
    // Fires what falls due within d, earliest first, and returns how many ran. Timers started by a
    // callback take part too if they fall due before the end, as the search begins anew after each
    // run.
    int fired = 0;
    const auto end = steady_ + d;
    for (;;) {
      auto due = pending_.end();
      for (auto it = pending_.begin(); it != pending_.end(); ++it)
        if (it->second.at <= end && (due == pending_.end() || it->second.at < due->second.at)) due = it;
      if (due == pending_.end()) break;
      wall_.advance(due->second.at - steady_);
      steady_ = due->second.at;
      // The callback is moved out and its entry erased before it runs, because it may start or
      // cancel timers itself. Run in place, it could be destroyed by its own cancel.
      auto run = std::move(due->second.callback);
      pending_.erase(due);
      run();
      ++fired;
    }
    wall_.advance(end - steady_);
    steady_ = end;
    return fired;
  }
  void setWall(TimePoint t) { wall_.set(t); }
  std::size_t pendingCount() const { return pending_.size(); }

 private:
  struct Entry {
    std::chrono::milliseconds at;
    std::function<void()> callback;
  };
  ManualClock wall_;
  std::chrono::milliseconds steady_{0};
  Id next_ = 1;
  std::map<Id, Entry> pending_;
};

TEST_F(ClockModel, AClockSetBackOrForwardShowsTheNewTimeAtTheNextTick) {
  SteadyTimers steady(at("2026-03-05 10:15:07.400"));
  PlaybackEnvironment env;
  env.timers = &steady;
  env.factory = &factory_;
  env.timeZone = [] { return utc(); };
  PlayControl control(env);
  auto c = clockElement();
  ClockWidgetViewModel m(c, testing::refOf(*c), control);
  EXPECT_EQ(steady.pass(600ms), 1);
  EXPECT_EQ(m.timePoint(), at("2026-03-05 10:15:08.000"));
  struct Jump {
    const char* to;         // the wall clock is set to this while a tick waits
    const char* shown;      // what the next tick shows
  };
  // Each jump happens with a full second left on the waiting tick, so the tick comes 1000 ms
  // later: 11:15:08.300 leads to 11:15:09.300. The last one wakes at 11.980 and shows 12.000,
  // since 20 ms before a second already counts as that second.
  for (const auto& j : {Jump{"2026-03-05 11:15:08.300", "2026-03-05 11:15:09.300"},     // forward an hour
                        Jump{"2026-03-04 11:15:09.500", "2026-03-04 11:15:10.500"},     // back a day
                        Jump{"2026-03-04 11:15:10.980", "2026-03-04 11:15:12.000"}}) {  // back a moment: woken just before its second
    steady.setWall(at(j.to));
    // One tick within the second, at the new time; never a burst.
    EXPECT_EQ(steady.pass(1000ms), 1) << j.to;
    EXPECT_EQ(m.timePoint(), at(j.shown)) << j.to;
    EXPECT_EQ(steady.pendingCount(), 1U) << j.to;
    // From there on, on the whole seconds of the new time.
    steady.pass(1000ms - std::chrono::milliseconds(at(j.shown).time_since_epoch() % 1s / 1ms));
    // After 11:15:09.300 another 700 ms lead to 11:15:10.000, so a single odd tick is enough to
    // get back onto the whole seconds.
    EXPECT_EQ(m.timePoint().time_since_epoch() % 1s, 0ms) << j.to;
  }
  EXPECT_EQ(steady.pass(60s), 60);
}

TEST_F(ClockModel, AnOverdueTickShowsNowAndAlignsAgain) {
  auto m = make();
  // The clock leaps an hour past the waiting tick without firing it. runDue() then runs that tick
  // once, and the missed seconds are not made up.
  timers_.manualClock().set(at("2026-03-05 11:15:08.600"));
  EXPECT_EQ(timers_.runDue(), 1U);
  EXPECT_EQ(m->timePoint(), at("2026-03-05 11:15:08.600"));
  EXPECT_EQ(timers_.nextFireTime(), at("2026-03-05 11:15:09.000"));
  EXPECT_EQ(timers_.pendingCount(), 1U);
}

TEST_F(ClockModel, HandsFollowTheZoneAndItsDaylightSavingChange) {
  zone_ = testing::berlin();
  timers_.manualClock().set(testing::localTime("2026-03-29 01:59:59"));
  auto m = make();
  // 59.983333 is 59 minutes and 59 seconds in minutes, so the hand is just short of 60 degrees
  // before it jumps to 90.
  EXPECT_NEAR(m->hourAngle(), 30 * (1 + 59.983333 / 60), 1e-3);
  timers_.advance(1s);
  EXPECT_EQ(m->localTime().hour, 3);
  EXPECT_EQ(m->localTime().minute, 0);
  EXPECT_DOUBLE_EQ(m->hourAngle(), 90);
  // A change of zone shows at the next tick.
  zone_ = *TimeZone::named("Asia/Tokyo");
  timers_.advance(1s);
  EXPECT_EQ(m->localTime().hour, 10);  // 01:00:01 UTC
}

TEST_F(ClockModel, TextsInTheSystemLocale) {
  auto m = make("5");
  const QLocale locale = QLocale::system();
  EXPECT_EQ(m->timeText(), locale.toString(QTime(10, 15, 7), QLocale::ShortFormat));
  EXPECT_EQ(m->dateText(), locale.toString(QDate(2026, 3, 5), QLocale::ShortFormat));
  EXPECT_TRUE(m->withDate());
  // 400 x 100 with the date: half the height, or the longer text's share of the width.
  const double expected = std::min(400.0 / std::max(m->timeText().size(), m->dateText().size()) * 1.8, 50.0);
  EXPECT_DOUBLE_EQ(m->digitalFontSize(400, 100, m->timeText(), m->dateText()), expected);
  EXPECT_EQ(m->digitalFontSize(0, 0, m->timeText(), m->dateText()), 0);
}

TEST_F(ClockModel, TheFactoryMakesItForClockAndForTheWidgetCorrection) {
  auto plain = factory_.make(clockElement("2"), testing::refOf(*clockElement()), *control_, nullptr);
  auto* clock = dynamic_cast<ClockWidgetViewModel*>(plain.get());
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(clock->appearance(), 2);
  EXPECT_EQ(clock->componentKind(), "clock");
  // A text element whose metadata says it is a clock widget.
  auto c = testing::element("w", ComponentType::text);
  MetaType widget;
  widget.name = "widget";
  widget.value = "Clock";
  c->editMetadata().push_back(widget);
  auto corrected = factory_.make(c, testing::refOf(*c), *control_, nullptr);
  EXPECT_NE(dynamic_cast<ClockWidgetViewModel*>(corrected.get()), nullptr);
}

// Loads the default content itself, so a change to its clock slide must be matched here. slide
// points into root, which therefore has to outlive the slide's model.
TEST_F(ClockModel, TheDefaultContentHasAnAnalogueAndADigitalClock) {
  const auto content = std::filesystem::path(OBLANTO_DEFAULT_CONTENT_DIR);
  auto root = loadGroupPlayNode("welcome", content);
  ASSERT_NE(root, nullptr);
  const PlayNode* slide = root->findGroup("clock");
  ASSERT_NE(slide, nullptr);
  SlideViewModel model(slide, Timeline::main, *control_);
  std::vector<std::pair<int, bool>> clocks;
  for (PlaybackComponent* c : model.componentModels())
    if (auto* clock = dynamic_cast<ClockWidgetViewModel*>(c)) clocks.emplace_back(clock->appearance(), clock->withDate());
  // The order counts: first the analogue clock in style 1, then the digital one in style 5 with
  // its date.
  EXPECT_EQ(clocks, (std::vector<std::pair<int, bool>>{{1, false}, {5, true}}));
}

class DateAndTimeRefresh : public ClockModel {};

TEST_F(DateAndTimeRefresh, ChangesAtEachWholeMinuteAndEndsWithTheLine) {
  timers_.manualClock().set(at("2026-12-31 23:59:00"));
  auto ticker = make();
  ticker->stop(0.0);  // only the line's refresh is left
  ASSERT_EQ(timers_.pendingCount(), 0U);
  // Held by pointer so that the test can destroy the line by itself and see its timer go while the
  // component still exists.
  auto line = std::make_unique<DateAndTimeLine>();
  line->setComponent(ticker.get());
  EXPECT_EQ(line->dateText(), "31.12.2026");
  EXPECT_EQ(line->timeText(), "23:59");
  EXPECT_EQ(line->fontName(), "Arial");
  EXPECT_EQ(line->dateColour(), "#ff7cc3e8");
  EXPECT_EQ(line->timeColour(), "#ffdfe5ea");
  EXPECT_EQ(timers_.nextFireTime(), at("2027-01-01 00:00:00"));
  timers_.advanceTo(at("2027-01-01 00:00:00"));
  EXPECT_EQ(line->dateText(), "1.1.2027");
  EXPECT_EQ(line->timeText(), "0:00");
  EXPECT_EQ(timers_.nextFireTime(), at("2027-01-01 00:01:00"));
  // Four more refreshes run on the way, each starting the next, and still only one timer waits at
  // the end.
  timers_.advanceTo(at("2027-01-01 00:05:00"));
  EXPECT_EQ(line->timeText(), "0:05");
  EXPECT_EQ(timers_.pendingCount(), 1U);
  line.reset();
  EXPECT_EQ(timers_.pendingCount(), 0U);
}

// Starts 42 seconds into a minute, so the first refresh is due after 18 seconds and not after a
// full minute. The font comes from the element's data.
TEST_F(DateAndTimeRefresh, FirstRefreshAfterTheRestOfTheMinuteAndTheFontOfTheContent) {
  timers_.manualClock().set(at("2026-03-05 09:05:42"));
  auto c = clockElement();
  FontType font;
  font.name = "DejaVu Serif";
  c->data->setFont(font);
  auto ticker = std::make_unique<ClockWidgetViewModel>(c, testing::refOf(*c), *control_);
  ticker->stop(0.0);
  DateAndTimeLine line;
  line.setComponent(ticker.get());
  EXPECT_EQ(line.fontName(), "DejaVu Serif");
  EXPECT_EQ(line.dateText(), "5.3.2026");
  EXPECT_EQ(line.timeText(), "9:05");
  EXPECT_EQ(timers_.nextFireTime(), at("2026-03-05 09:06:00"));
  line.setFrameWidth(1024);
  line.setFrameHeight(576);
  EXPECT_DOUBLE_EQ(line.centerX(), 850);
  EXPECT_NEAR(line.fontSize(), 26.667, 1e-3);
  // The component going ends the refresh as well.
  ticker.reset();
  // The line is still alive here and has to notice by itself that its component is gone. It then
  // drops its timer and falls back to the default font.
  EXPECT_EQ(timers_.pendingCount(), 0U);
  EXPECT_FALSE(line.refreshing());
  EXPECT_EQ(line.fontName(), "Arial");
}

}  // namespace
}  // namespace oblanto
