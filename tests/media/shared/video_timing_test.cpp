/*
 * Checks the arithmetic and the choices behind video playback as plain functions, without a player
 * or a clock. Tables give the inputs and the expected answer for end times, waits and end actions,
 * and a trace names the row that fails. Settings, seeks, rate limits and subtitle tracks are
 * checked by single calls.
 */
#include "media/shared/model/video_timing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace oblanto {
namespace {

using std::chrono::milliseconds;

// The cases write through params and data, so both must exist here.
std::shared_ptr<ContentType> video() {
  auto c = std::make_shared<ContentType>();
  c->id = "v";
  c->params = std::make_shared<ContentParamsType>();
  c->data = std::make_shared<DataType>();
  c->data->type = ComponentType::video;
  return c;
}

TEST(VideoTiming, SettingsFromTheContent) {
  auto c = video();
  auto s = videoSettingsOf(*c);
  EXPECT_EQ(s.startingPosition, 0);
  EXPECT_EQ(s.playbackRate, 1.0);
  EXPECT_FALSE(s.subtitle);
  EXPECT_FALSE(s.loop);
  // 5.5 and 0.5 are exact in binary, so the floats set here equal the doubles expected below.
  c->data->setCutbeginning(5.5f);
  c->data->setSpeed(0.5f);
  c->data->subtitle = true;
  c->data->startpaused = true;
  c->params->time.loop = true;
  s = videoSettingsOf(*c);
  EXPECT_EQ(s.startingPosition, 5.5);
  EXPECT_EQ(s.playbackRate, 0.5);
  EXPECT_TRUE(s.subtitle && s.loop && s.pausedAtStart);
  // A speed that is not a number counts like one not set, so no NaN reaches the time calculations.
  c->data->setSpeed(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(videoSettingsOf(*c).playbackRate, 1.0);
}

TEST(VideoTiming, ForwardEndTime) {
  struct Row {
    const char* name;
    std::optional<double> duration;
    double rate, start;
    std::optional<double> asset;
    std::optional<double> end;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The duration is time spent playing, so it is multiplied by the rate: 5 + 10 * 2 = 25, below
  // the asset's 60. With an asset of 20 the asset's end wins, and a start at 30 would give 40 but
  // is capped at 20 too. An asset length of 0 is ignored rather than taken as an end.
  const Row rows[] = {
      {"10 s at speed 2 from 5 s", 10, 2.0, 5, 60, 25},
      {"the video's own end comes first", 10, 2.0, 5, 20, 20},
      {"no duration: the asset's", std::nullopt, 1.0, 0, 12, 12},
      {"infinite duration: the asset's", inf, 1.0, 0, 12, 12},
      {"start beyond the end: still capped", 10, 1.0, 30, 20, 20},
      {"asset not known yet", 10, 0.5, 1, std::nullopt, 6},
      {"nothing known", std::nullopt, 1.0, 0, std::nullopt, std::nullopt},
      {"unknown length counts as none", 4, 1.0, 0, 0, 4},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(forwardEndTime(componentEndTime(r.duration, r.rate, r.start), r.asset), r.end);
  }
}

// Backward and forward take the last argument as an offset, absolute as the target itself. 3 - 15
// stays at -12, so whoever uses the result has to keep it in range.
TEST(VideoTiming, SeekTargetsAreNotClamped) {
  EXPECT_EQ(seekTarget(SeekKind::backward, 3, 15), -12);
  EXPECT_EQ(seekTarget(SeekKind::forward, 50, 15), 65);
  EXPECT_EQ(seekTarget(SeekKind::absolute, 50, 7), 7);
}

TEST(VideoTiming, WallTimeUntilATime) {
  struct Row {
    double position, target, rate;
    std::optional<milliseconds> wait;
  };
  // The distance is divided by the rate: (25 - 5) / 2 is 10 seconds, 8 / 0.5 is 16. A target
  // already passed needs no wait, and at a rate of zero or below it is never reached, hence no
  // value.
  const Row rows[] = {
      {5, 25, 2.0, milliseconds(10000)}, {0, 8, 0.5, milliseconds(16000)}, {9, 8, 1.0, milliseconds(0)},
      {0, 8, 0.0, std::nullopt},         {0, 8, -1.0, std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.target);
    EXPECT_EQ(wallTimeUntil(r.position, r.target, r.rate), r.wait);
  }
}

TEST(VideoTiming, EndActions) {
  struct Row {
    const char* name;
    bool loop, pausedAtStart, flingo, infinite, slideHasEnd;
    VideoEndAction action;
  };
  // Hand-over goes before looping: the last two rows have loop set and still get a flingo action.
  // Whether the slide has an end decides between hide and hideAndFinish when nothing loops.
  const Row rows[] = {
      {"loop", true, false, false, false, true, VideoEndAction::loop},
      {"loop paused at start", true, true, false, false, true, VideoEndAction::pauseAndLoop},
      {"no loop on a timed slide", false, false, false, false, true, VideoEndAction::hide},
      {"no loop on an endless slide", false, false, false, false, false, VideoEndAction::hideAndFinish},
      {"hand-over without end", true, false, true, true, true, VideoEndAction::flingoRestart},
      {"hand-over", true, false, true, false, true, VideoEndAction::flingoEnd},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    auto c = video();
    c->params->time.loop = r.loop;
    if (r.flingo) {
      c->setFlingoData(FlingoData{});
      c->editFlingoData()->infinite = r.infinite;
    }
    EXPECT_EQ(videoEndAction(*c, r.pausedAtStart, r.slideHasEnd), r.action);
  }
}

// The flags say whether slow and fast forward are supported, in that order. The upper limit is
// exclusive: 2.0 passes even with both false.
TEST(VideoTiming, UnsupportedRates) {
  EXPECT_EQ(unsupportedRateMessage(0.5, false, true, "c1"), "video does not support playback rates < 1.0, content id: c1");
  EXPECT_EQ(unsupportedRateMessage(3.0, true, false, "c1"), "video does not support playback rates > 2.0, content id: c1");
  EXPECT_FALSE(unsupportedRateMessage(0.5, true, false, "c1"));
  EXPECT_FALSE(unsupportedRateMessage(0.0, false, false, "c1"));  // still: no check
  EXPECT_FALSE(unsupportedRateMessage(2.0, false, false, "c1"));
}

// The result is an index into the tracks, and the order of the preferred languages decides:
// "en-GB" finds "en" at 2 although "de" stands earlier in the list. Region and case are
// disregarded, so "DE_ch" finds "de".
TEST(VideoTiming, SubtitleTrackByPreferredLanguage) {
  const std::vector<std::string> tracks = {"", "de", "en", "fr"};
  EXPECT_EQ(preferredSubtitleTrack(tracks, {"en-GB", "de"}), 2u);
  EXPECT_EQ(preferredSubtitleTrack(tracks, {"it", "DE_ch"}), 1u);
  EXPECT_FALSE(preferredSubtitleTrack(tracks, {"it"}));
  EXPECT_FALSE(preferredSubtitleTrack({}, {"en"}));
}

}  // namespace
}  // namespace oblanto
