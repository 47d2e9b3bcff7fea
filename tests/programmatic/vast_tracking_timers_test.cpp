/*
 * Drives a VastDataController's tracking timers on a clock the tests move by hand, so offsets of
 * many seconds are checked at exact milliseconds without waiting. Each test builds a creative with
 * creativeWith, hands it to scheduleTrackingEvents and then advances the clock. Due notices come
 * back through the sendNotice callback, which appends their addresses to sent_ in sending order.
 * The assertions read that list, so they check order as well as timing.
 */
#include <gtest/gtest.h>

#include "core/volume/volume_state.h"
#include "factory/default_component_factory.h"
#include "playback/play_control.h"
#include "programmatic/vast_data_controller.h"
#include "support/content_elements.h"
#include "support/log_lines.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;

// A creative of `duration` seconds whose events are (type, offset) pairs, each to "u/<type>".
Vast::Creative creativeWith(double duration, const std::vector<std::pair<std::string, std::string>>& events) {
  Vast::Creative c;
  c.Linear.emplace();
  c.Linear->Duration = duration;
  c.Linear->events.emplace();
  for (const auto& [type, offset] : events) {
    Vast::TrackingEvent e;
    e.eventType = type;
    // With no offset both time and percent stay unset, and the moment follows from the type and
    // the duration: firstQuartile of 20 s is due at 5 s.
    if (!offset.empty()) {
      // stod stops at the first character that is not part of the number, so "10%" gives 10.
      if (offset.back() == '%') e.percent = std::stod(offset);
      else e.time = std::stod(offset);
    }
    std::string path = offset;
    // A bare percent sign would begin an escape in a URL, so "10%" becomes "10pct" in the address.
    if (!path.empty() && path.back() == '%') path.replace(path.size() - 1, 1, "pct");
    e.address = "http://ads.example/" + type + "/" + path;
    c.Linear->events->push_back(e);
  }
  return c;
}

// The controller's tracking timers on manual timers; the notices are recorded, not sent.
class VastTrackingTimers : public ::testing::Test {
 protected:
  VastTrackingTimers() : timers_(TimePoint{} + std::chrono::hours(1000)) {
    PlaybackEnvironment env;
    env.timers = &timers_;
    env.factory = &factory_;
    env.volumeState = &volume_;
    env.timeZone = [] { return TimeZone::utc(); };
    control_ = std::make_unique<PlayControl>(env);
    auto content = testing::element("v", ComponentType::vast);
    VastServices services;
    services.sendNotice = [this](const VastNotice& n) { sent_.push_back(n.address); };
    services.cachedURL = [](const QUrl& u) { return u; };
    controller_ =
        std::make_unique<VastDataController>(std::nullopt, content, testing::refOf(*content), *control_, std::nullopt,
                                             false, std::make_pair(16.0, 9.0), VastChain{}, services);
  }

  // The environment points at these three, so they stand before control_ and controller_: members
  // are built in this order and destroyed in reverse.
  VolumeState volume_;
  ManualPlaybackTimers timers_;
  DefaultComponentFactory factory_;
  std::unique_ptr<PlayControl> control_;
  std::unique_ptr<VastDataController> controller_;
  std::vector<std::string> sent_;
};

TEST_F(VastTrackingTimers, EventsGoOutAtTheirOffsetsFromTheShow) {
  controller_->scheduleTrackingEvents(creativeWith(20, {{"start", ""},
                                                        {"firstQuartile", ""},
                                                        {"midpoint", ""},
                                                        {"progress", "7"},
                                                        {"progress", "10%"},
                                                        {"thirdQuartile", ""},
                                                        {"complete", ""}}),
                                      0, true);
  // Each step lists everything sent so far. 10% of 20 s is 2 s, so 1999 ms must still show only
  // the start; the jump from 7 s to 20 s makes three events due in one advance, and they must
  // still go out in time order.
  const std::vector<std::pair<std::chrono::milliseconds, std::vector<std::string>>> steps = {
      {0ms, {"start/"}},
      {1999ms, {"start/"}},
      {2000ms, {"start/", "progress/10pct"}},
      {5000ms, {"start/", "progress/10pct", "firstQuartile/"}},
      {7000ms, {"start/", "progress/10pct", "firstQuartile/", "progress/7"}},
      {20000ms,
       {"start/", "progress/10pct", "firstQuartile/", "progress/7", "midpoint/", "thirdQuartile/", "complete/"}},
  };
  const TimePoint shown = timers_.now();
  for (const auto& [at, want] : steps) {
    timers_.advanceTo(shown + at);
    std::vector<std::string> got;
    for (const auto& a : sent_) got.push_back(a.substr(std::string("http://ads.example/").size()));
    EXPECT_EQ(got, want) << at.count() << " ms";
  }
}

TEST_F(VastTrackingTimers, TheFlushSendsWhatIsDueWithinASecond) {
  controller_->scheduleTrackingEvents(creativeWith(20, {{"progress", "10.9"}, {"progress", "11.1"}, {"complete", ""}}),
                                      0, true);
  // At 10 s the event at 10.9 is 0.9 s away and is sent by the flush; the one at 11.1 is 1.1 s
  // away and is dropped, as is complete.
  timers_.advance(10s);
  controller_->flushNoticeTimers();
  EXPECT_EQ(sent_, std::vector<std::string>{"http://ads.example/progress/10.9"});
  // This reaches 30 s, past both dropped events, so a timer that survived the flush would add to
  // the count.
  timers_.advance(20s);
  EXPECT_EQ(sent_.size(), 1u) << "the flushed timers are gone";
}

TEST_F(VastTrackingTimers, ADocumentSendsAtMostSixtyFourNotices) {
  std::vector<std::pair<std::string, std::string>> flood(1000, {"start", ""});
  testing::LogLines log;
  controller_->scheduleTrackingEvents(creativeWith(20, flood), 0, true);
  // The clock has not moved: start events go out during the scheduling call itself.
  EXPECT_EQ(sent_.size(), 64u);
  EXPECT_GE(log.count("64"), 1);
}

}  // namespace
}  // namespace oblanto
