// The video player over a GStreamer pipeline with real frame-numbered clips
// (scripts/make-frame-clip): rate changes that show every frame once, exact seeks, the end of the
// file, and files that cannot be played; and that a synchronised video element plays on it.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QVideoFrame>
#include <QVideoSink>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "components/frame_code.h"
#include "media/video/pipeline_video_player.h"
#include "media/video/video_view_model.h"
#include "playback/slide_view_model.h"
#include "support/component_fixture.h"
#include "support/content_elements.h"
#include "support/event_loop_wait.h"
#include "support/log_lines.h"

namespace oblanto {
namespace {

using testing::frameNumber;
using testing::videoElement;

const std::filesystem::path kClips = OBLANTO_VIDEO_CLIPS;

QUrl clip(const char* name) { return QUrl::fromLocalFile(QString::fromStdString((kClips / name).string())); }

bool waitFor(const std::function<bool()>& done, int ms = 20000) { return ::oblanto::testing::spinUntil(done, ms); }

// A view stand-in: the numbers of the frames it is given, in order.
struct FrameLog {
  QVideoSink sink;
  std::vector<int> numbers;
  FrameLog() {
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, &sink,
                     [this](const QVideoFrame& frame) { numbers.push_back(frameNumber(frame)); });
  }
  int last() const { return numbers.empty() ? -1 : numbers.back(); }
  // Frames from the `from`th on that do not follow the frame before: shown twice or left out.
  int breaks(std::size_t from, std::size_t to) const {
    int n = 0;
    for (std::size_t i = from + 1; i < std::min(to, numbers.size()); ++i)
      if (numbers[i] != numbers[i - 1] + 1) ++n;
    return n;
  }
  std::string text(std::size_t from) const {
    std::string t;
    for (std::size_t i = from; i < numbers.size(); ++i) t += std::to_string(numbers[i]) + " ";
    return t;
  }
  std::size_t indexOf(int number) const {
    return static_cast<std::size_t>(std::find(numbers.begin(), numbers.end(), number) - numbers.begin());
  }
};

class PipelineVideoPlayerTest : public ::oblanto::testing::LiveComponentFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kClips / "count60.mp4")) << "clips were not made";
    ASSERT_TRUE(PipelineVideoPlayer::isAvailable());
  }
};

// Trims of the rate while playing show each frame once, the presented time follows the frame on
// show at every rate, and an exact seek shows the asked frame first and is timed.
TEST_F(PipelineVideoPlayerTest, RateChangesShowEveryFrameOnceAndSeeksLandOnTheirFrame) {
  PipelineVideoPlayer player(clip("count60.mp4"), timers_);
  FrameLog view;
  std::vector<std::pair<int, double>> shown;  // frame number, presented time when it came
  QObject::connect(&view.sink, &QVideoSink::videoFrameChanged, &view.sink,
                   [&](const QVideoFrame& frame) { shown.emplace_back(frameNumber(frame), player.presentedTime()); });
  player.attachView(&view.sink);
  EXPECT_FALSE(player.seekLatency());
  player.playImmediately(1.0);
  const double rates[] = {1.02, 1.0, 0.98, 1.5, 1.0};
  for (std::size_t k = 0; k < std::size(rates); ++k) {
    const int at = 60 + 40 * static_cast<int>(k);
    ASSERT_TRUE(waitFor([&] { return view.last() >= at; })) << view.last();
    player.playImmediately(rates[k]);
  }
  ASSERT_TRUE(waitFor([&] { return view.last() >= 300; })) << view.last();
  EXPECT_EQ(player.instantRateChanges(), 5);
  EXPECT_EQ(view.breaks(view.indexOf(0), view.indexOf(300) + 1), 0) << "frames shown twice or left out";
  std::vector<double> ahead;  // frames
  for (auto [number, at] : shown) {
    if (number < 30 || number > 300) continue;  // the first frames come while the pipeline starts
    // Never behind the frame that came; ahead of it by as long as the main thread took to take
    // it, which a loaded machine may make long at times, but not mostly.
    EXPECT_GE(at * 60.0, number - 0.01) << "frame " << number;
    EXPECT_LT(at * 60.0, number + 60.0) << "frame " << number;
    ahead.push_back(at * 60.0 - number);
  }
  const std::size_t checked = ahead.size();
  ASSERT_GE(checked, 200u);
  std::nth_element(ahead.begin(), ahead.begin() + static_cast<std::ptrdiff_t>(checked / 2), ahead.end());
  EXPECT_LT(ahead[checked / 2], 1.5) << "the median frame came with the presented time that far ahead";

  // Frame 480 lies between key frames (one a second).
  const std::size_t before = view.numbers.size();
  player.seek(8.25, true);
  ASSERT_TRUE(waitFor([&] { return view.numbers.size() > before + 5; }));
  EXPECT_EQ(view.numbers[before], 495) << view.text(before);
  EXPECT_EQ(view.breaks(before, view.numbers.size()), 0) << view.text(before);
  ASSERT_TRUE(player.seekLatency());
  EXPECT_GT(*player.seekLatency(), 0.0);
  EXPECT_LT(*player.seekLatency(), 10.0);
  EXPECT_NEAR(player.presentedTime() * 60.0, view.last(), 3.0);
  // The rate asked before the seek goes on after it.
  EXPECT_EQ(player.rate(), 1.0);
}

// While set, the frames' sink is slow to hand on each picture it took, as a busy machine may put
// aside its streaming thread between the two.
std::atomic<bool> slowHandOn{false};

// A picture the sink took before a flushing seek and handed on while the seek went out does not
// show after it: after each seek the sought frame shows first.
TEST_F(PipelineVideoPlayerTest, APictureTakenBeforeASeekNeverShowsAfterIt) {
  PipelineVideoPlayer player(clip("count60.mp4"), timers_);
  FrameLog view;
  player.attachView(&view.sink);
  player.playImmediately(1.0);
  ASSERT_TRUE(waitFor([&] { return view.last() >= 10; })) << view.last();
  slowHandOn = true;
  for (const int frame : {300, 120, 495, 270, 600}) {
    const std::size_t before = view.numbers.size();
    player.seek(frame / 60.0, true);
    const bool shown = waitFor([&] { return view.numbers.size() > before + 2; });
    EXPECT_TRUE(shown) << "frame " << frame;
    if (shown) {
      EXPECT_EQ(view.numbers[before], frame) << view.text(before);
    }
  }
  slowHandOn = false;
}

// The presented time is the last picture's plus the time since the sink handed it on, so a main
// thread that takes the pictures late does not read the video as behind by its own delay; and,
// paused, a seek to a frame's own time as read from it shows that frame, where the time cut to
// the millisecond showed the frame before.
TEST_F(PipelineVideoPlayerTest, PresentedTimeKeepsUpWithALateMainThreadAndSeeksToAFramesOwnTime) {
  PipelineVideoPlayer player(clip("count60.mp4"), timers_);
  FrameLog view;
  std::vector<std::pair<int, double>> shown;  // frame number, presented time when it came
  QObject::connect(&view.sink, &QVideoSink::videoFrameChanged, &view.sink,
                   [&](const QVideoFrame& frame) { shown.emplace_back(frameNumber(frame), player.presentedTime()); });
  player.attachView(&view.sink);
  player.playImmediately(1.0);
  ASSERT_TRUE(waitFor([&] { return view.last() >= 60; })) << view.last();
  const std::size_t before = shown.size();
  // The main thread held up: the pictures the sink hands on meanwhile wait for it.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(waitFor([&] { return shown.size() > before; }));
  const auto [late, at] = shown[before];
  EXPECT_GT(at * 60.0, late + 6) << "the first picture after the hold-up reads as frame " << at * 60.0;
  EXPECT_LT(at * 60.0, late + 60);

  player.pause();
  // Frames 122 and 242 lie a third of a millisecond past a whole one; 181 two thirds.
  for (int n : {122, 242, 181}) {
    SCOPED_TRACE(n);
    const double own = std::floor(n * 1e6 / 60.0) / 1e6;  // its stream time, cut to the µs
    player.seek(own, true);
    EXPECT_TRUE(waitFor([&] { return view.last() == n; })) << "shows " << view.last();
    EXPECT_NEAR(player.presentedTime(), own, 1e-4);
  }
}

// A synchronised video element plays on the pipeline; paused, its exact seeks show the frame of
// the asked time, and playing on from there shows each frame once.
TEST_F(PipelineVideoPlayerTest, SynchronisedElementPlaysOnThePipelineAndSeeksExactly) {
  auto element = videoElement("v", {.url = clip("count.mp4").toString().toStdString()});
  element->params->syncid = "video-1";
  auto& s = slide("infinite", {element});
  auto* v = component<VideoViewModel>(0);
  ASSERT_NE(v, nullptr);
  ASSERT_NE(dynamic_cast<PipelineVideoPlayer*>(v->player()), nullptr);
  FrameLog view;
  v->attachView(&view.sink);
  s.shown();
  ASSERT_TRUE(waitFor([&] { return view.last() >= 5; })) << "no frames";
  v->pause(false);
  for (double at : {2.48, 7.6, 0.52, 4.0}) {
    SCOPED_TRACE(at);
    const int want = static_cast<int>(at * 25 + 0.5);
    v->skip(at);
    EXPECT_TRUE(waitFor([&] { return view.last() == want; })) << "shows " << view.last() << ", wanted " << want;
  }
  const std::size_t from = view.numbers.size() - 1;
  v->resume();
  EXPECT_TRUE(waitFor([&] { return view.last() >= 130; }));
  EXPECT_EQ(view.breaks(from, view.numbers.size()), 0);
}

// At the end of the file the last frame stays and the player says so once; a seek back plays on.
TEST_F(PipelineVideoPlayerTest, EndOfFileHoldsTheLastFrameAndASeekBackPlaysOn) {
  PipelineVideoPlayer player(clip("second.mp4"), timers_);
  FrameLog view;
  int ends = 0;
  QObject::connect(&player, &VideoPlayer::playedToEnd, [&] { ++ends; });
  player.attachView(&view.sink);
  player.playImmediately(2.0);
  ASSERT_TRUE(waitFor([&] { return ends == 1; }));
  EXPECT_EQ(view.last(), 24);
  EXPECT_TRUE(player.isAtEnd());
  EXPECT_FALSE(player.isDecoding());
  EXPECT_NEAR(player.currentTime(), 1.0, 0.05);
  const std::size_t atEnd = view.numbers.size();
  player.seek(0.2, true);
  ASSERT_TRUE(waitFor([&] { return ends == 2; }));
  ASSERT_GT(view.numbers.size(), atEnd);
  EXPECT_EQ(view.numbers[atEnd], 5) << view.text(atEnd);
  EXPECT_EQ(view.last(), 24);
  EXPECT_EQ(view.breaks(atEnd, view.numbers.size()), 0) << view.text(atEnd);
}

// A player let go frees its pipeline, whatever it was doing: every message the pipeline posted
// holds it, so one message left unreleased keeps the pipeline, its threads and its pictures.
TEST_F(PipelineVideoPlayerTest, APlayerLetGoFreesItsPipeline) {
  struct Case {
    const char* name;
    std::function<void(PipelineVideoPlayer&, FrameLog&)> use;
  };
  const Case cases[] = {
      {"while opening", [](PipelineVideoPlayer&, FrameLog&) {}},
      {"paused on its first frame",
       [](PipelineVideoPlayer&, FrameLog& view) { ASSERT_TRUE(waitFor([&] { return view.last() == 0; })); }},
      {"played to its end and back",
       [](PipelineVideoPlayer& player, FrameLog& view) {
         auto ends = std::make_shared<int>(0);
         QObject::connect(&player, &VideoPlayer::playedToEnd, [ends] { ++*ends; });
         player.playImmediately(4.0);
         ASSERT_TRUE(waitFor([&] { return *ends == 1; }));
         player.seek(0.5, true);
         ASSERT_TRUE(waitFor([&] { return *ends == 2; }));
         EXPECT_EQ(view.last(), 24);
       }},
  };
  ASSERT_TRUE(waitFor([] { return PipelineVideoPlayer::livePipelines() == 0; }))
      << PipelineVideoPlayer::livePipelines() << " pipelines of earlier tests are still held";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      FrameLog view;
      PipelineVideoPlayer player(clip("second.mp4"), timers_);
      player.attachView(&view.sink);
      EXPECT_EQ(PipelineVideoPlayer::livePipelines(), 1);
      c.use(player, view);
    }
    EXPECT_TRUE(waitFor([] { return PipelineVideoPlayer::livePipelines() == 0; }))
        << PipelineVideoPlayer::livePipelines() << " pipelines held after the player went";
  }
}

// A file that is missing, empty or garbage: one log line, the component shows its error.
TEST_F(PipelineVideoPlayerTest, FilesThatCannotBePlayedGiveTheComponentsError) {
  struct Case {
    const char* name;
    std::string bytes;  // none: the file is missing
    const char* logged;
  };
  const Case cases[] = {{"missing", "", "the file is missing"},
                        {"empty", "", "the file is empty"},
                        {"garbage", std::string(20000, 'x'), "cannot be played: "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = dir_.path() / (std::string(c.name) + ".mp4");
    if (std::string(c.name) != "missing") std::ofstream(file) << c.bytes;
    ::oblanto::testing::LogLines log;
    auto element =
        videoElement("v", {.url = QUrl::fromLocalFile(QString::fromStdString(file.string())).toString().toStdString()});
    element->params->syncid = "video-1";
    auto& s = slide("30", {element});
    auto* v = component<VideoViewModel>(0);
    ASSERT_NE(v, nullptr);
    ASSERT_NE(dynamic_cast<PipelineVideoPlayer*>(v->player()), nullptr);
    s.shown();
    ASSERT_TRUE(waitFor([&] { return v->hasError(); }));
    EXPECT_EQ(log.count("warning Video " + file.string() + " cannot be played"), 1) << log.text();
    EXPECT_EQ(log.count(c.logged), 1) << log.text();
  }
}

}  // namespace
}  // namespace oblanto

// The sink's pull of a picture, slowed while asked above: the player's calls resolve here, as the
// test links the player in.
extern "C" void* gst_app_sink_pull_sample(void* sink) {  // NOLINT(readability-identifier-naming)
  static const auto real = reinterpret_cast<void* (*)(void*)>(::dlsym(RTLD_NEXT, "gst_app_sink_pull_sample"));
  void* sample = real(sink);
  if (oblanto::slowHandOn) std::this_thread::sleep_for(std::chrono::milliseconds(30));
  return sample;
}

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsSet("DISPLAY") ? "xcb" : "offscreen");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
