// Real decoding of frame-numbered clips (scripts/make-frame-clip) through Qt Multimedia, shown
// by the QML view under a private X server.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "components/frame_code.h"
#include "media/video/media_video_player.h"
#include "media/video/video_frame_converter.h"
#include "media/video/video_frame_view.h"
#include "media/video/video_view_model.h"
#include "playback/main_play_control.h"
#include "playback/slide_state.h"
#include "playback/slide_view_model.h"
#include "support/component_fixture.h"
#include "support/content_elements.h"
#include "support/element_slide.h"
#include "support/event_loop_wait.h"
#include "support/log_lines.h"
#include "support/reloading_player.h"
#include "support/slide_plays.h"
#include "support/temp_dir.h"

Q_IMPORT_QML_PLUGIN(Oblanto_ComponentsPlugin)

namespace oblanto {
namespace {

using testing::colourEffect;
using testing::ElementSlide;
using testing::frameNumber;
using testing::videoElement;
using testing::VideoSpec;

const std::filesystem::path kClips = OBLANTO_VIDEO_CLIPS;
constexpr double kFps = 25;

std::string clipUrl(const char* name) {
  return QUrl::fromLocalFile(QString::fromStdString((kClips / name).string())).toString().toStdString();
}

bool waitFor(const std::function<bool()>& done, int ms = 5000) { return ::oblanto::testing::spinUntil(done, ms); }

// A view stand-in: the numbers of the frames it is given, in order, and when each came.
struct FrameLog {
  QVideoSink sink;
  std::vector<int> numbers;
  std::vector<qint64> arrivals;  // ns of `clock`
  QElapsedTimer clock;
  FrameLog() {
    clock.start();
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, &sink, [this](const QVideoFrame& frame) {
      numbers.push_back(frameNumber(frame));
      arrivals.push_back(clock.nsecsElapsed());
    });
  }
  int last() const { return numbers.empty() ? -1 : numbers.back(); }
};

class VideoPlaybackTest : public ::oblanto::testing::LiveComponentFixture {
 protected:
  void SetUp() override { ASSERT_TRUE(std::filesystem::exists(kClips / "count.mp4")) << "clips were not made"; }

  SlideViewModel& slide(const std::string& calculated, std::vector<std::shared_ptr<ContentType>> elements) {
    return LiveComponentFixture::slide(calculated, std::move(elements), kClips);
  }
  VideoViewModel* video(std::size_t i) const { return component<VideoViewModel>(i); }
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

// H.264 in FLV, the container of many VAST creatives, plays as it does in MP4.
TEST_F(VideoPlaybackTest, AnH264FilmInFlvPlays) {
  auto& s = slide("infinite", {videoElement("v", {.url = clipUrl("count.flv")})});
  FrameLog view;
  video(0)->attachView(&view.sink);
  s.shown();
  ASSERT_TRUE(waitFor([&] { return view.last() >= 5; })) << "no frames";
  EXPECT_FALSE(video(0)->hasError());
}

// A start offset and a rate: the first frames come from the offset and twice as fast.
TEST_F(VideoPlaybackTest, StartOffsetAndRate) {
  auto& s = slide("infinite", {videoElement("v", {.url = clipUrl("count.mp4"), .cut = 6, .speed = 2})});
  FrameLog view;
  video(0)->attachView(&view.sink);
  s.shown();
  ASSERT_TRUE(waitFor([&] { return view.last() >= 150; }));
  const int first = *std::find_if(view.numbers.begin(), view.numbers.end(), [](int n) { return n >= 0; });
  // At double speed a loaded machine may drop the first few frames after the seek as late.
  EXPECT_GE(first, 148);
  EXPECT_LE(first, 160);
  // Timed from a frame shown while playing: the frame at the offset comes as soon as the seek
  // lands, and a loaded machine may take most of a second more to start playing from there.
  ASSERT_TRUE(waitFor([&] { return view.last() >= 160; }));
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(waitFor([&] { return view.last() >= 235; }));
  // 75 frames at speed 2 take 1.5 s, at speed 1 they would take 3 s.
  EXPECT_LT(clock.elapsed(), 2500);
}

// What video sync reads of a real player: the position of the frame on show plus the time
// since, also after a change of rate, and how long an exact seek takes to show its frame.
TEST_F(VideoPlaybackTest, PresentedTimeFollowsTheShownFrameAndSeeksAreTimed) {
  MediaVideoPlayer player(QUrl::fromLocalFile(QString::fromStdString((kClips / "count60.mp4").string())), timers_);
  std::vector<std::pair<int, double>> shown;  // frame number, presented time when it came
  // The sink's one receiver: the presented time goes on from the frame's own while anything before
  // it reads (a number read off the frame takes tens of milliseconds on a loaded machine), so it is
  // read first, as the frame comes.
  QVideoSink sink;
  QObject::connect(&sink, &QVideoSink::videoFrameChanged, &sink, [&](const QVideoFrame& frame) {
    const double at = player.presentedTime();
    shown.emplace_back(frameNumber(frame), at);
  });
  const auto last = [&] { return shown.empty() ? -1 : shown.back().first; };
  player.attachView(&sink);
  EXPECT_FALSE(player.seekLatency());
  player.playImmediately(1.0);
  ASSERT_TRUE(waitFor([&] { return last() >= 60; }, 20000));
  player.playImmediately(1.02);
  // Frames enough to judge past the pipeline's start, however many a loaded machine leaves out.
  const auto judged = [&] {
    return std::count_if(shown.begin(), shown.end(), [](const auto& s) { return s.first >= 30; });
  };
  ASSERT_TRUE(waitFor([&] { return last() >= 120 && judged() >= 60; }, 20000));
  // Read as its frame comes, the presented time is the frame's own time plus however late the
  // frame's signal reached the receiver: never behind the frame, and ahead of it by that delay,
  // which on a loaded machine passed a frame (one frame of 60 came 1.06 frames late under the whole
  // suite). So each frame is judged on that side only, and the median, which a few late signals
  // leave where it is, within a frame.
  std::vector<double> ahead;
  for (auto [number, at] : shown) {
    if (number < 30) continue;  // the first frames come while the pipeline starts
    const double by = at * 60.0 - number;
    EXPECT_GE(by, -1.0) << "frame " << number;
    EXPECT_LE(by, 6.0) << "frame " << number;
    ahead.push_back(by);
  }
  ASSERT_GE(ahead.size(), 60u);
  std::nth_element(ahead.begin(), ahead.begin() + ahead.size() / 2, ahead.end());
  EXPECT_NEAR(ahead[ahead.size() / 2], 0.0, 1.0) << "the presented time's median lead, in frames";
  player.seek(8.0, true);
  ASSERT_TRUE(waitFor([&] { return last() >= 480 && last() < 500; }, 20000)) << last();
  ASSERT_TRUE(player.seekLatency());
  EXPECT_GT(*player.seekLatency(), 0.0);
  EXPECT_LT(*player.seekLatency(), 10.0);
  EXPECT_NEAR(player.presentedTime() * 60.0, last(), 3.0);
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

// A player whose decoder was let go opens the file again on the next play and shows its frames;
// what the old decoder still reports on its way out changes nothing.
TEST_F(VideoPlaybackTest, PlaysAgainAfterItsDecoderWasLetGo) {
  auto& s = slide("infinite", {videoElement("v", {.url = clipUrl("count.mp4")})});
  auto* v = video(0);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    FrameLog view;
    v->attachView(&view.sink);
    if (round == 0) s.shown(); else v->internalPlay();
    EXPECT_TRUE(waitFor([&] { return view.last() >= 5; })) << "shows " << view.last();
    EXPECT_TRUE(v->player()->isDecoding());
    v->detachView(&view.sink);  // the last view: the decoder goes at once
    EXPECT_FALSE(v->player()->hasDecoder());
    EXPECT_EQ(v->player()->currentTime(), 0);
  }
}

// A decoder's frames in each of its formats come out as RGB with the right colours; RGB frames
// pass as they are.
TEST(VideoFrameConverter, TurnsDecoderFormatsIntoRgb) {
  // Left half red, right half green, in limited-range BT.601 (Y, U, V).
  constexpr int kW = 64, kH = 16;
  const int red[3] = {81, 90, 240}, green[3] = {145, 54, 34};
  auto yuv = [&](int x, int c) { return x < kW / 2 ? red[c] : green[c]; };
  for (auto format : {QVideoFrameFormat::Format_YUV420P, QVideoFrameFormat::Format_YV12,
                      QVideoFrameFormat::Format_NV12, QVideoFrameFormat::Format_NV21}) {
    SCOPED_TRACE(QVideoFrameFormat::pixelFormatToString(format).toStdString());
    QVideoFrameFormat f(QSize(kW, kH), format);
    f.setColorSpace(QVideoFrameFormat::ColorSpace_BT601);
    f.setColorRange(QVideoFrameFormat::ColorRange_Video);
    QVideoFrame frame(f);
    ASSERT_TRUE(frame.map(QVideoFrame::WriteOnly));
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) frame.bits(0)[y * frame.bytesPerLine(0) + x] = static_cast<uchar>(yuv(x, 0));
    const bool planar = format == QVideoFrameFormat::Format_YUV420P || format == QVideoFrameFormat::Format_YV12;
    const bool vFirst = format == QVideoFrameFormat::Format_YV12 || format == QVideoFrameFormat::Format_NV21;
    for (int y = 0; y < kH / 2; ++y) {
      for (int x = 0; x < kW / 2; ++x) {
        const auto u = static_cast<uchar>(yuv(2 * x, 1)), v = static_cast<uchar>(yuv(2 * x, 2));
        if (planar) {
          frame.bits(vFirst ? 2 : 1)[y * frame.bytesPerLine(1) + x] = u;
          frame.bits(vFirst ? 1 : 2)[y * frame.bytesPerLine(2) + x] = v;
        } else {
          frame.bits(1)[y * frame.bytesPerLine(1) + 2 * x] = vFirst ? v : u;
          frame.bits(1)[y * frame.bytesPerLine(1) + 2 * x + 1] = vFirst ? u : v;
        }
      }
    }
    frame.unmap();
    QVideoFrame rgb = VideoFrameConverter::toRgb(frame);
    ASSERT_EQ(rgb.pixelFormat(), QVideoFrameFormat::Format_BGRX8888);
    ASSERT_EQ(rgb.size(), QSize(kW, kH));
    ASSERT_TRUE(rgb.map(QVideoFrame::ReadOnly));
    const QImage image(rgb.bits(0), kW, kH, rgb.bytesPerLine(0), QImage::Format_RGB32);
    for (const QPoint p : {QPoint(3, 3), QPoint(kW / 2 - 3, kH - 2)}) {
      const QColor c = image.pixelColor(p);
      EXPECT_GT(c.red(), 220) << p.x();
      EXPECT_LT(c.green(), 30) << p.x();
    }
    for (const QPoint p : {QPoint(kW / 2 + 3, 3), QPoint(kW - 2, kH - 2)}) {
      const QColor c = image.pixelColor(p);
      EXPECT_LT(c.red(), 30) << p.x();
      EXPECT_GT(c.green(), 220) << p.x();
    }
    rgb.unmap();
  }
  QVideoFrame already(QVideoFrameFormat(QSize(8, 8), QVideoFrameFormat::Format_BGRX8888));
  EXPECT_EQ(VideoFrameConverter::toRgb(already), already);
}

// A main thread that falls behind the decoder takes only the newest frame, in order, never a
// growing queue of full-size pictures; a discarded converter hands on none of the frames given
// before.
TEST(VideoFrameConverter, AMainThreadThatFallsBehindTakesOnlyTheNewestFrame) {
  auto frameAt = [](QVideoFrameFormat::PixelFormat format, qint64 start) {
    QVideoFrame frame(QVideoFrameFormat(QSize(64, 16), format));
    frame.setStartTime(start);
    return frame;
  };
  auto settle = [](const std::function<bool()>& done, int waitMs = 20000) {
    ::oblanto::testing::spinUntil(done, waitMs);
    ::oblanto::testing::spinFor(200);  // whatever else was posted arrives now
  };
  for (auto format : {QVideoFrameFormat::Format_BGRX8888, QVideoFrameFormat::Format_YUV420P}) {
    SCOPED_TRACE(QVideoFrameFormat::pixelFormatToString(format).toStdString());
    VideoFrameConverter converter;
    std::vector<qint64> shown;
    QObject::connect(&converter, &VideoFrameConverter::converted,
                     [&](const QVideoFrame& frame) { shown.push_back(frame.startTime()); });
    const auto feed = converter.feeder();
    for (qint64 i = 0; i < 50; ++i) feed(frameAt(format, i));  // the main thread runs none of it
    settle([&] { return !shown.empty() && shown.back() == 49; });
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), 49);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    if (format == QVideoFrameFormat::Format_BGRX8888) {
      EXPECT_EQ(shown.size(), 1u);
    }

    shown.clear();
    for (qint64 i = 100; i < 110; ++i) feed(frameAt(format, i));
    converter.discard();
    settle([] { return false; }, 1000);  // the worker's last conversion ends meanwhile
    EXPECT_TRUE(shown.empty());
  }
}

// The converter writes its pictures into the same few buffers again (fresh memory for every frame
// costs more than the conversion), but never into one that a view still holds; the decoder's
// frame comes with its picture only while asked for.
TEST(VideoFrameConverter, PicturesAreWrittenAgainOnceLetGoButNeverWhileHeld) {
  // A frame of one colour, in limited-range BT.601 (Y, U, V).
  auto solid = [](const int(&yuv)[3], qint64 start) {
    QVideoFrameFormat f(QSize(64, 16), QVideoFrameFormat::Format_YUV420P);
    f.setColorSpace(QVideoFrameFormat::ColorSpace_BT601);
    f.setColorRange(QVideoFrameFormat::ColorRange_Video);
    QVideoFrame frame(f);
    EXPECT_TRUE(frame.map(QVideoFrame::WriteOnly));
    for (int p = 0; p < 3; ++p) std::memset(frame.bits(p), yuv[p], static_cast<std::size_t>(frame.mappedBytes(p)));
    frame.unmap();
    frame.setStartTime(start);
    return frame;
  };
  const int red[3] = {81, 90, 240}, green[3] = {145, 54, 34};
  for (const bool handsOnFrames : {true, false}) {
    SCOPED_TRACE(handsOnFrames ? "frames handed on" : "pictures only");
    VideoFrameConverter converter;
    converter.setHandsOnFrames(handsOnFrames);
    std::vector<QVideoFrame> frames;
    std::vector<QImage> pictures;
    QObject::connect(&converter, &VideoFrameConverter::converted, [&](const QVideoFrame& f, const QImage& p) {
      frames.push_back(f);
      pictures.push_back(p);
    });
    converter.convert(solid(red, 0));
    ASSERT_TRUE(::oblanto::testing::spinUntil([&] { return pictures.size() == 1; }, 20000));
    const QImage held = pictures[0];
    pictures.clear();       // the others are let go as soon as they are taken
    std::set<qint64> made;  // the pictures' own data, whatever was written into it
    for (qint64 i = 1; i <= 12; ++i) {
      converter.convert(solid(green, i));
      ASSERT_TRUE(::oblanto::testing::spinUntil([&] { return pictures.size() == 1; }, 20000)) << i;
      const QImage now = pictures[0];
      pictures.clear();
      EXPECT_GT(now.pixelColor(5, 5).green(), 220) << i;
      EXPECT_NE(now.constBits(), held.constBits()) << i;
      made.insert(now.cacheKey() >> 32);
    }
    EXPECT_LE(made.size(), 3u);
    EXPECT_GT(held.pixelColor(5, 5).red(), 220);
    EXPECT_LT(held.pixelColor(5, 5).green(), 30);
    ASSERT_EQ(frames.size(), 13u);
    EXPECT_EQ(frames.back().isValid(), handsOnFrames);
    if (handsOnFrames) {
      EXPECT_EQ(frames.back().startTime(), 12);
    }
  }
}

// Where each fill mode puts a 16:9 picture in a square and in a wide box, and which part shows.
TEST(VideoFrameView, LaysOutEachFillMode) {
  struct Row {
    VideoFrameView::FillMode mode;
    QRectF bounds, target, source;
  };
  const QSizeF frame(1920, 1080);
  const Row rows[] = {
      {VideoFrameView::Stretch, {0, 0, 400, 400}, {0, 0, 400, 400}, {0, 0, 1920, 1080}},
      {VideoFrameView::PreserveAspectFit, {0, 0, 400, 400}, {0, 87.5, 400, 225}, {0, 0, 1920, 1080}},
      {VideoFrameView::PreserveAspectFit, {10, 0, 800, 225}, {210, 0, 400, 225}, {0, 0, 1920, 1080}},
      {VideoFrameView::PreserveAspectCrop, {0, 0, 400, 400}, {0, 0, 400, 400}, {420, 0, 1080, 1080}},
      {VideoFrameView::PreserveAspectCrop, {0, 0, 1920, 540}, {0, 0, 1920, 540}, {0, 270, 1920, 540}},
      {VideoFrameView::PreserveAspectFit, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.mode << " in " << r.bounds.width() << "x" << r.bounds.height());
    QRectF target, source;
    VideoFrameView::layOut(r.mode, frame, r.bounds, target, source);
    EXPECT_EQ(target, r.target);
    EXPECT_EQ(source, r.source);
  }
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

// The first item below `item` that is a T, or none.
template <typename T>
T* firstBelow(QQuickItem* item) {
  if (item == nullptr) return nullptr;
  if (auto* found = qobject_cast<T*>(item)) return found;
  for (QQuickItem* child : item->childItems())
    if (T* found = firstBelow<T>(child)) return found;
  return nullptr;
}

// A slide with a video, built ahead of its change: the file is opened and its first picture
// decoded and drawn while the slide waits unseen, the player standing still. The change shows that
// picture at once, with no wait for the decoder, and starts it once, from that picture: a second
// start would seek back and decode the first picture again while the change's first frames are
// drawn. Its time counts from the change, however long the picture stood before.
TEST_F(VideoPlaybackTest, AStagedVideoStandsOnItsFirstPictureAndPlaysFromTheChange) {
  ElementSlide red("infinite", kClips, "red");
  red.effects.push_back(colourEffect("FF0000"));
  ElementSlide film("infinite", kClips, "film");
  film.add(videoElement("v", {.url = clipUrl("count.mp4")}));
  SlideState layer(Timeline::main);
  layer.setElement(&red, false, *control_);
  QQuickView view;
  view.engine()->addImportPath(QStringLiteral("qrc:/"));
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.setInitialProperties({{"slideState", QVariant::fromValue<QObject*>(&layer)}});
  view.setSource(QUrl(QStringLiteral("qrc:/Oblanto/PlaybackViews/PlayerTimeline.qml")));
  ASSERT_EQ(view.status(), QQuickView::Ready);
  for (const auto& e : view.errors()) ADD_FAILURE() << e.toString().toStdString();
  view.resize(320, 64);
  view.show();
  // The window draws on and on, as a player's does.
  int swapped = 0;
  QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] {
    ++swapped;
    view.update();
  });
  QObject* timeline = view.rootObject();
  auto item = [&](const char* name) { return qvariant_cast<QQuickItem*>(timeline->property(name)); };

  layer.prepare(&film, *control_);
  SlideViewModel* prepared = layer.prepared();
  ASSERT_NE(prepared, nullptr);
  auto* video = dynamic_cast<VideoViewModel*>(prepared->componentModels().at(0));
  ASSERT_NE(video, nullptr);
  VideoFrameView* output = nullptr;
  ASSERT_TRUE(waitFor(
      [&] {
        output = firstBelow<VideoFrameView>(item("staged"));
        return output != nullptr && !output->picture().isNull();
      },
      20000))
      << "the staged video did not show its first picture";
  EXPECT_EQ(frameNumber(output->picture()), 0);
  // It stands still while the slide waits, for 30 frames or more, unseen.
  const int from = swapped;
  ASSERT_TRUE(waitFor([&] { return swapped >= from + 30; }, 20000));
  EXPECT_FALSE(video->player()->isDecoding());
  EXPECT_EQ(frameNumber(output->picture()), 0);
  EXPECT_FALSE(prepared->isShown());
  QQuickItem* component = output->parentItem();
  while (component != nullptr && !component->property("seen").isValid()) component = component->parentItem();
  ASSERT_NE(component, nullptr);
  EXPECT_FALSE(component->property("seen").toBool());
  const QImage before = view.grabWindow();
  EXPECT_GT(qRed(before.pixel(160, 32)), 200) << "the staged slide showed";

  ::oblanto::testing::LogLines log;
  QElapsedTimer sinceChange;
  sinceChange.start();
  layer.setElement(&film, false, *control_);
  ASSERT_EQ(layer.model(), prepared);
  QQuickItem* shown = item("current");
  ASSERT_NE(shown, nullptr);
  // At once: the slide enters on the change, its picture there already.
  EXPECT_EQ(firstBelow<VideoFrameView>(shown), output);
  EXPECT_FALSE(shown->property("waitingToEnter").toBool());
  EXPECT_EQ(frameNumber(output->picture()), 0);
  EXPECT_EQ(frameNumber(view.grabWindow()), 0);
  EXPECT_TRUE(component->property("seen").toBool());
  // Played from the change: its time, read again and again, is never further on than the time
  // since the change (a decoder on a loaded machine may start late, never early).
  double furthestAhead = -1e9;
  ASSERT_TRUE(waitFor(
      [&] {
        const double ahead = video->player()->presentedTime() - static_cast<double>(sinceChange.nsecsElapsed()) / 1e9;
        furthestAhead = std::max(furthestAhead, ahead);
        return frameNumber(output->picture()) >= 25;
      },
      20000));
  EXPECT_TRUE(video->player()->isDecoding());
  EXPECT_EQ(log.count("starting player"), 1) << log.text();
  EXPECT_LT(furthestAhead, 0.15);
  EXPECT_LE(video->player()->currentTime(), static_cast<double>(sinceChange.nsecsElapsed()) / 1e9 + 0.15);
}

// The system clock moved to a morning, so the default content's evening program stays off.
// The default content's film slide plays its video full-screen to its end, then moves on.
TEST(DefaultContentFilm, PlaysFullScreenAndMovesOnWhenTheVideoEnds) {
  const auto content = std::filesystem::path(OBLANTO_DEFAULT_CONTENT_DIR);
  ASSERT_TRUE(std::filesystem::exists(content / "welcome" / "media" / "film.mp4")) << "the film is made by the build";
  ::oblanto::testing::TempDir home;
  ::oblanto::testing::ScopedEnv homeEnv("OBLANTO_HOME", home.path().string());
  ::oblanto::testing::ReloadingPlayer player(content, false);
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
    ::oblanto::testing::ReloadingPlayer player(content, false, &plays);
    MainPlayControl& control = player.control;
    auto mainSlide = [&] { return player.mainSlide(); };
    ASSERT_TRUE(waitFor([&] { return mainSlide() != "-"; }));
    const std::string before = mainSlide();
    // The slide before is on screen (a busy machine can take a while to show it) before the film cuts it short.
    ASSERT_TRUE(waitFor([&] {
      SlideViewModel* shown = control.current().layer(Timeline::main).model();
      return shown != nullptr && shown->startTime().has_value();
    }));
    ASSERT_TRUE(control.play(control.findGroup("film"), std::nullopt, true));
    ASSERT_TRUE(waitFor([&] { return mainSlide() == "film"; }));
    // The slide's time counts from its start, not from when a busy machine reports the bad file.
    QElapsedTimer onScreen;
    onScreen.start();
    auto* video = dynamic_cast<VideoViewModel*>(control.current().layer(Timeline::main).model()->componentModels().at(0));
    ASSERT_NE(video, nullptr);
    ASSERT_TRUE(waitFor([&] { return video->hasError(); }));
    EXPECT_EQ(log.count(std::string("warning Video ") + film.string() + " cannot be played: the file is " + problem), 1)
        << log.text();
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
