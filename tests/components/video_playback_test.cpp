// Real decoding of frame-numbered clips (scripts/make-frame-clip) through Qt Multimedia, shown
// by the QML view under a private X server.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "components/default_component_factory.h"
#include "components/frame_code.h"
#include "components/media_video_player.h"
#include "components/model/group_play_node.h"
#include "components/video_view_model.h"
#include "core/volume/volume_state.h"
#include "playback/headless_slide_driver.h"
#include "playback/main_play_control.h"
#include "playback/play_control.h"
#include "playback/schedule_test_support.h"
#include "playback/slide_view_model.h"
#include "support/content_elements.h"
#include "support/element_slide.h"
#include "support/log_lines.h"
#include "support/slide_plays.h"
#include "support/temp_dir.h"

Q_IMPORT_QML_PLUGIN(Oblanto_ComponentsPlugin)

namespace oblanto {
namespace {

using testing::frameNumber;
using testing::videoElement;
using testing::ElementSlide;
using testing::VideoSpec;

const std::filesystem::path kClips = OBLANTO_VIDEO_CLIPS;
constexpr double kFps = 25;

std::string clipUrl(const char* name) {
  return QUrl::fromLocalFile(QString::fromStdString((kClips / name).string())).toString().toStdString();
}

// Runs the event loop until `done` or the deadline; answers `done()`.
bool waitFor(const std::function<bool()>& done, int ms = 5000) {
  QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// A view stand-in: the numbers of the frames it is given, in order.
struct FrameLog {
  QVideoSink sink;
  std::vector<int> numbers;
  FrameLog() {
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, &sink, [this](const QVideoFrame& frame) {
      numbers.push_back(frameNumber(frame));
    });
  }
  int last() const { return numbers.empty() ? -1 : numbers.back(); }
};

class VideoPlaybackTest : public ::testing::Test {
 protected:
  VideoPlaybackTest() : home_("OBLANTO_HOME", dir_.path().string()) {
    PlaybackEnvironment env;
    env.timers = &timers_;
    env.factory = &factory_;
    env.volumeState = &volume_;
    env.contentDirectory = [this] { return dir_.path(); };
    control_ = std::make_unique<PlayControl>(env);
  }
  ~VideoPlaybackTest() override {
    model_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  void SetUp() override { ASSERT_TRUE(std::filesystem::exists(kClips / "count.mp4")) << "clips were not made"; }

  SlideViewModel& slide(const std::string& calculated, std::vector<std::shared_ptr<ContentType>> elements) {
    slide_ = std::make_unique<ElementSlide>(calculated, kClips);
    for (auto& e : elements) slide_->add(std::move(e));
    model_ = std::make_unique<SlideViewModel>(slide_.get(), Timeline::main, *control_);
    return *model_;
  }
  VideoViewModel* video(std::size_t i) const { return dynamic_cast<VideoViewModel*>(model_->componentModels().at(i)); }

  ::oblanto::testing::TempDir dir_;
  ::oblanto::testing::ScopedEnv home_;
  VolumeState volume_;
  QtPlaybackTimers timers_;
  DefaultComponentFactory factory_;
  std::unique_ptr<PlayControl> control_;
  std::unique_ptr<ElementSlide> slide_;
  std::unique_ptr<SlideViewModel> model_;
};

// Exact seeks of a paused player show the frame of the asked time, also between key frames.
TEST_F(VideoPlaybackTest, FrameShownAtGivenPositions) {
  auto& s = slide("infinite", {videoElement("v", {.url = clipUrl("count.mp4")})});
  FrameLog view;
  auto* v = video(0);
  v->attachView(&view.sink);
  s.shown();
  ASSERT_TRUE(waitFor([&] { return view.last() >= 5; })) << "no frames";
  v->pause(false);
  for (double at : {2.48, 7.6, 0.52, 4.0}) {
    SCOPED_TRACE(at);
    const int want = static_cast<int>(at * kFps + 0.5);
    v->skip(at);
    EXPECT_TRUE(waitFor([&] { return std::abs(view.last() - want) <= 1; })) << "shows " << view.last() << ", wanted " << want;
  }
  // Playing on from there moves forward.
  v->resume();
  const int from = view.last();
  EXPECT_TRUE(waitFor([&] { return view.last() > from + 5; }));
}

// A start offset and a rate: the first frames come from the offset and twice as fast.
TEST_F(VideoPlaybackTest, StartOffsetAndRate) {
  auto& s = slide("infinite", {videoElement("v", {.url = clipUrl("count.mp4"), .cut = 6, .speed = 2})});
  FrameLog view;
  video(0)->attachView(&view.sink);
  s.shown();
  ASSERT_TRUE(waitFor([&] { return view.last() >= 150; }));
  const int first = *std::find_if(view.numbers.begin(), view.numbers.end(), [](int n) { return n >= 0; });
  EXPECT_NEAR(first, 150, 2);
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(waitFor([&] { return view.last() >= 200; }));
  // 50 frames at speed 2 take about 1 s (2 s at speed 1).
  EXPECT_LT(clock.elapsed(), 1900);
}

// A looping clip of 1 s plays from its start again after its end; the component stays shown.
TEST_F(VideoPlaybackTest, Looping) {
  auto& s = slide("infinite", {videoElement("v", {.url = clipUrl("second.mp4"), .loop = true})});
  FrameLog view;
  auto* v = video(0);
  v->attachView(&view.sink);
  s.shown();
  auto wrapped = [&] {
    for (std::size_t i = 1; i < view.numbers.size(); ++i)
      if (view.numbers[i - 1] >= 12 && view.numbers[i] >= 0 && view.numbers[i] <= view.numbers[i - 1] - 10) return true;
    return false;
  };
  EXPECT_TRUE(waitFor(wrapped, 6000));
  EXPECT_TRUE(v->isVisible());
  EXPECT_TRUE(v->player()->isDecoding());
}

// A clip that does not loop hides its component at its end and stops decoding.
TEST_F(VideoPlaybackTest, EndHidesAndStopsDecoding) {
  auto& s = slide("30", {videoElement("v", {.url = clipUrl("second.mp4"), .speed = 2})});
  FrameLog view;
  auto* v = video(0);
  v->attachView(&view.sink);
  s.shown();
  EXPECT_TRUE(v->isVisible());
  EXPECT_TRUE(waitFor([&] { return !v->isVisible(); }, 5000));
  EXPECT_FALSE(v->player()->isDecoding());
  EXPECT_TRUE(v->player()->isAtEnd());
  EXPECT_GE(v->player()->currentTime(), 0.9);
}

// Two files and a second element of the first file on one slide: two decoders, three views.
TEST_F(VideoPlaybackTest, TwoVideosOnOneSlide) {
  const int before = MediaVideoPlayer::liveDecoders();
  auto& s = slide("infinite", {videoElement("a", {.url = clipUrl("count.mp4")}),
                               videoElement("b", {.url = clipUrl("count200.mp4")}),
                               videoElement("c", {.url = clipUrl("count.mp4")})});
  FrameLog a, b, c;
  video(0)->attachView(&a.sink);
  video(1)->attachView(&b.sink);
  video(2)->attachView(&c.sink);
  EXPECT_EQ(MediaVideoPlayer::liveDecoders() - before, 2);
  s.shown();
  EXPECT_TRUE(waitFor([&] { return a.last() >= 10 && b.last() >= 210 && c.last() >= 10; }));
  EXPECT_LT(a.last(), 200);
  EXPECT_LT(c.last(), 200);
  EXPECT_GE(b.last(), 200);
}

// The slide view shows the frames on screen and lets every decoder go when it leaves.
TEST_F(VideoPlaybackTest, ViewShowsFramesAndReleasesTheDecoder) {
  const int before = MediaVideoPlayer::liveDecoders();
  auto left = videoElement("l", {.url = clipUrl("count.mp4")});
  left->params->position = {"relative", 0, 0, 0, 0.5f, 1};
  auto right = videoElement("r", {.url = clipUrl("count200.mp4")});
  right->params->position = {"relative", 0.5f, 0, 0, 0.5f, 1};
  auto& s = slide("infinite", {left, right});
  auto* l = video(0);
  auto view = std::make_unique<QQuickView>();
  // The views' modules are compiled into the test, under qrc:/.
  view->engine()->addImportPath(QStringLiteral("qrc:/"));
  view->setResizeMode(QQuickView::SizeRootObjectToView);
  view->setInitialProperties({{"model", QVariant::fromValue<QObject*>(&s)}});
  view->setSource(QUrl(QStringLiteral("qrc:/Oblanto/PlaybackViews/PlayerSlide.qml")));
  ASSERT_EQ(view->status(), QQuickView::Ready);
  for (const auto& e : view->errors()) ADD_FAILURE() << e.toString().toStdString();
  view->resize(640, 64);
  view->show();
  int shownLeft = -1, shownRight = -1;
  auto onScreen = [&] {
    const QImage shot = view->grabWindow();
    shownLeft = frameNumber(shot, QRectF(0, 0, 320, 64));
    shownRight = frameNumber(shot, QRectF(320, 0, 320, 64));
    return shownLeft >= 10 && shownLeft < 200 && shownRight >= 210;
  };
  EXPECT_TRUE(waitFor(onScreen, 8000)) << "left " << shownLeft << ", right " << shownRight;
  EXPECT_TRUE(l->player()->isDecoding());
  EXPECT_EQ(MediaVideoPlayer::liveDecoders() - before, 2);
  view.reset();  // the slide leaves the screen
  EXPECT_EQ(MediaVideoPlayer::liveDecoders() - before, 0);
  EXPECT_FALSE(l->player()->isDecoding());
  EXPECT_FALSE(l->player()->hasDecoder());
}


// The system clock moved to a morning, so the default content's evening program stays off.
class MorningClock final : public Clock {
 public:
  TimePoint now() const override { return start_ + (std::chrono::system_clock::now() - real_); }

 private:
  TimePoint start_ = ::oblanto::testing::localTime("2026-12-16 10:00");
  TimePoint real_ = std::chrono::system_clock::now();
};

// The default content in `content`, played without a window by the player's own component models
// over real decoding; plays are handed to `plays` when given.
struct DefaultContentPlayer {
  DefaultContentPlayer(std::filesystem::path content, SlidePlayRecorder* plays = nullptr)
      : control(environment(std::move(content), plays)), driver(control) {
    control.start();
  }
  PlaybackEnvironment environment(std::filesystem::path content, SlidePlayRecorder* plays) {
    PlaybackEnvironment env;
    env.timers = &timers;
    env.factory = &factory;
    env.volumeState = &volume;
    env.playRecorder = plays;
    env.timeZone = [] { return ::oblanto::testing::berlin(); };
    env.random = [](std::size_t) { return std::size_t{0}; };
    env.contentDirectory = [content] { return content; };
    env.serialNumber = [] { return std::string("TESTSERIAL01"); };
    env.loadGroup = loadGroupPlayNode;
    return env;
  }
  std::string mainSlide() const {
    const SlideViewModel* m = control.current().layer(Timeline::main).model();
    return m != nullptr && m->slide() != nullptr ? m->slide()->id() : "-";
  }

  MorningClock clock;
  QtPlaybackTimers timers{clock};
  DefaultComponentFactory factory;
  VolumeState volume;
  MainPlayControl control;
  HeadlessSlideDriver driver;
};

// The default content's film slide plays its video full-screen to its end, then moves on.
TEST(DefaultContentFilm, PlaysFullScreenAndMovesOnWhenTheVideoEnds) {
  const auto content = std::filesystem::path(OBLANTO_DEFAULT_CONTENT_DIR);
  ASSERT_TRUE(std::filesystem::exists(content / "welcome" / "media" / "film.mp4")) << "the film is made by the build";
  ::oblanto::testing::TempDir home;
  ::oblanto::testing::ScopedEnv homeEnv("OBLANTO_HOME", home.path().string());
  DefaultContentPlayer player(content);
  MainPlayControl& control = player.control;
  auto mainSlide = [&] { return player.mainSlide(); };
  ASSERT_TRUE(waitFor([&] { return mainSlide() != "-"; }));
  ASSERT_TRUE(control.play(control.findGroup("film"), std::nullopt, true));
  ASSERT_TRUE(waitFor([&] { return mainSlide() == "film"; }));
  SlideViewModel* film = control.current().layer(Timeline::main).model();
  ASSERT_EQ(film->componentCount(), 1);
  auto* video = dynamic_cast<VideoViewModel*>(film->componentModels().at(0));
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->x(), 0);
  EXPECT_EQ(video->y(), 0);
  EXPECT_EQ(video->width(), 1);
  EXPECT_EQ(video->height(), 1);
  EXPECT_EQ(video->fillMode(), "fit");
  FrameLog view;
  video->attachView(&view.sink);
  QElapsedTimer clockOnScreen;
  clockOnScreen.start();
  ASSERT_TRUE(waitFor([&] { return video->player()->isDecoding(); }));
  double reached = 0;
  const bool movedOn = waitFor([&] {
    if (mainSlide() == "film") reached = std::max(reached, video->player()->currentTime());
    return mainSlide() != "film";
  }, 12000);
  EXPECT_TRUE(movedOn);
  EXPECT_EQ(mainSlide(), "welcome");
  EXPECT_GE(reached, 5.8);  // the video played to its end first
  EXPECT_GE(clockOnScreen.elapsed(), 5000);
  EXPECT_GE(view.numbers.size(), 30u);  // 150 frames; a busy machine drops late ones
}

// The default content with its film missing, or an empty file in its place: the player says so in
// its log, the film slide ends after the minimum time (not at once, and not never), the show goes
// on, the film is not logged as played and the slide before it keeps its row.
TEST(DefaultContentFilm, AMissingOrEmptyFilmEndsItsSlideAndIsNotLoggedAsPlayed) {
  for (const char* problem : {"missing", "empty"}) {
    SCOPED_TRACE(problem);
    ::oblanto::testing::TempDir home;
    ::oblanto::testing::ScopedEnv homeEnv("OBLANTO_HOME", home.path().string());
    const auto content = home.path() / "content";
    std::filesystem::create_directories(content);
    std::filesystem::copy(std::filesystem::path(OBLANTO_DEFAULT_CONTENT_DIR), content,
                          std::filesystem::copy_options::recursive);
    const auto film = content / "welcome" / "media" / "film.mp4";
    std::filesystem::remove(film);
    if (std::string(problem) == "empty") std::ofstream{film};
    ::oblanto::testing::LogLines log;
    testing::SlidePlays plays;
    DefaultContentPlayer player(content, &plays);
    MainPlayControl& control = player.control;
    auto mainSlide = [&] { return player.mainSlide(); };
    ASSERT_TRUE(waitFor([&] { return mainSlide() != "-"; }));
    const std::string before = mainSlide();
    ASSERT_TRUE(control.play(control.findGroup("film"), std::nullopt, true));
    ASSERT_TRUE(waitFor([&] { return mainSlide() == "film"; }));
    auto* video = dynamic_cast<VideoViewModel*>(control.current().layer(Timeline::main).model()->componentModels().at(0));
    ASSERT_NE(video, nullptr);
    ASSERT_TRUE(waitFor([&] { return video->hasError(); }));
    EXPECT_EQ(log.count(std::string("warning Video ") + film.string() + " cannot be played: the file is " + problem), 1)
        << log.text();
    QElapsedTimer onScreen;
    onScreen.start();
    ASSERT_TRUE(waitFor([&] { return mainSlide() != "film"; }, 60000));
    EXPECT_EQ(mainSlide(), "welcome");
    EXPECT_GE(onScreen.elapsed(), 5000);  // not a slide that flashes by
    EXPECT_FALSE(plays.has("film"));
    EXPECT_TRUE(plays.has(before));
  }
}

}  // namespace
}  // namespace oblanto

int main(int argc, char** argv) {
  // Video needs OpenGL: the X server when there is one (ctest lists the cases without it).
  qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsSet("DISPLAY") ? "xcb" : "offscreen");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
