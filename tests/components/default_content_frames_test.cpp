// The shipped default content played by the player's program view under a private X server
// (tests/support/with-xvfb), every animation frame of each slide change grabbed: no change lets
// the black behind the layers show (nor a slide waiting for its video), and a delayed component
// fades in over its frames.

#include <gtest/gtest.h>

#include <QImage>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "playback/schedule_test_support.h"
#include "support/default_content_stage.h"

Q_IMPORT_QML_PLUGIN(Oblanto_ComponentsPlugin)

namespace oblanto {
namespace {

using testing::DefaultContentStage;
using testing::blackShare;

constexpr QSize kWindow(480, 270);
// Frames grabbed after a change: the longest transition of the content is 1 s (63 frames).
constexpr int kFrames = 90;
// A film slide waits for its video's end in real time.
constexpr std::chrono::seconds kVideoLimit(60);

// No slide of the default content is near black anywhere (its video fills the film slide), so a
// frame black at more than this share of its points shows what lies behind the layers.
constexpr double kBlackLimit = 0.02;

struct Change {
  std::string from, to;
  bool prepared = false;  // the slide shown was built ahead of the change
  double worst = 0;  // the largest black share over its frames
  int at = -1;       // the frame of it
  double prepareIn = -1;  // seconds from the change to the making of the slide after it; -1: none
};

// Plays `changes` slide changes from `start` and grabs every frame of each, and the slides as
// they rest before it.
std::vector<Change> playChanges(TimePoint start, int changes) {
  DefaultContentStage stage(kWindow, start, true);
  EXPECT_TRUE(stage.ok());
  std::vector<Change> seen;
  for (int i = 0; i < changes; ++i) {
    Change c;
    c.from = stage.mainSlide();
    c.worst = blackShare(stage.grab());
    if (!stage.nextChange(kVideoLimit)) {
      ADD_FAILURE() << "no change after " << c.from;
      break;
    }
    c.to = stage.mainSlide();
    c.prepared = stage.changeWasPrepared();
    const SlideViewModel* shown = stage.control().current().layer(Timeline::main).model();
    if (shown != nullptr && shown->prepareTimer() != nullptr && shown->prepareTimer()->isRunning())
      c.prepareIn = static_cast<double>(shown->prepareTimer()->remaining().count()) / 1000.0;
    for (int f = 0; f < kFrames; ++f) {
      const double share = blackShare(stage.step());
      if (share > c.worst) {
        c.worst = share;
        c.at = f;
      }
    }
    std::printf("%s -> %s: largest black share %.3f (frame %d)\n", c.from.c_str(), c.to.c_str(), c.worst, c.at);
    seen.push_back(c);
  }
  return seen;
}

TEST(DefaultContentFrames, NoChangeShowsBlack) {
  struct Run {
    const char* at;
    std::vector<std::pair<std::string, std::string>> changes;
  };
  const Run runs[] = {
      {"2026-12-16 10:00",
       {{"welcome", "pictures"},
        {"pictures", "about"},
        {"about", "clock"},
        {"clock", "ticker"},
        {"ticker", "film"},
        {"film", "welcome"}}},
      {"2026-12-16 19:00", {{"evening", "night"}, {"night", "evening"}}},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.at);
    const auto seen = playChanges(testing::localTime(run.at), static_cast<int>(run.changes.size()));
    ASSERT_EQ(seen.size(), run.changes.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].from, run.changes[i].first);
      EXPECT_EQ(seen[i].to, run.changes[i].second);
      // Every change of a loop shows the slide made ahead, also where the loop starts again after
      // a slide without end; the change only swaps it in.
      EXPECT_TRUE(seen[i].prepared) << seen[i].from << " -> " << seen[i].to << " made its slide at the change";
      // Nor is the slide after it made while the change runs: each slide comes on and goes off
      // in 1 s, and the film, which has no end, comes on in half of that while the slide before
      // it still fades out.
      EXPECT_GE(seen[i].prepareIn, 1.0) << seen[i].from << " -> " << seen[i].to << " prepares the next slide "
                                        << seen[i].prepareIn << " s after the change";
      EXPECT_LE(seen[i].worst, kBlackLimit)
          << seen[i].from << " -> " << seen[i].to << ": frame " << seen[i].at << " (-1: at rest before) black at "
          << seen[i].worst * 100 << " % of the frame";
    }
  }
}

// The welcome slide's subtitle (orange, 1 s delay, 0.5 s fade-in) goes through its fade over the
// frames instead of appearing between two of them.
TEST(DefaultContentFrames, DelayedComponentFadesIn) {
  DefaultContentStage stage(kWindow, testing::localTime("2026-12-16 10:00"), true);
  ASSERT_TRUE(stage.ok());
  ASSERT_EQ(stage.mainSlide(), "welcome");
  // The subtitle's frame: x 10-90 %, y 55-67 % of the slide.
  const QRect frame(kWindow.width() / 10, kWindow.height() * 55 / 100, kWindow.width() * 8 / 10,
                    kWindow.height() * 12 / 100);
  auto orange = [&](const QImage& shot) {  // the mean red over the frame: the text is F4A300 on 1B2A49
    double red = 0;
    for (int y = frame.top(); y <= frame.bottom(); ++y)
      for (int x = frame.left(); x <= frame.right(); ++x) red += qRed(shot.pixel(x, y));
    return red / (frame.width() * frame.height());
  };
  const double absent = orange(stage.grab());
  stage.timers().advance(std::chrono::seconds(1));
  std::vector<double> over;
  for (int f = 0; f < 60; ++f) over.push_back(orange(stage.step()));
  const double shown = over.back();
  ASSERT_GT(shown, absent + 3) << "the subtitle did not appear";
  int between = 0;  // frames part way through the fade
  for (double v : over) {
    const double part = (v - absent) / (shown - absent);
    if (part > 0.15 && part < 0.85) ++between;
  }
  // 0.5 s is about 30 frames; a jump shows none part way.
  EXPECT_GE(between, 8) << "frames part way through the fade-in: " << between;
}

}  // namespace
}  // namespace oblanto
