// The camera component with GStreamer's test pattern as its device (and the machine's own camera
// when it has one): device choice, capture switched on by resume and off by pause, photos, and the views
// drawn under a private X server.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMediaDevices>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtQml/qqmlextensionplugin.h>

#include <functional>
#include <memory>
#include <vector>

#include "components/component_services.h"
#include "media/camera/camera_view_model.h"
#include "media/image/image_view_model.h"
#include "media/image/inline_pictures.h"
#include "platform/capture/qt_capture_system.h"
#include "platform/capture/test_pattern_capture.h"
#include "playback/slide_view_model.h"
#include "support/component_fixture.h"
#include "support/content_elements.h"
#include "support/element_slide.h"
#include "support/event_loop_wait.h"
#include "support/log_lines.h"
#include "support/qml_view_shot.h"

Q_IMPORT_QML_PLUGIN(Oblanto_ComponentsPlugin)

namespace oblanto {
namespace {

using testing::ElementSlide;

bool waitFor(const std::function<bool()>& done, int ms = 10000) { return testing::spinUntil(done, ms); }

// A machine without any camera or microphone.
class NoCaptureDevices final : public CaptureSystem {
 public:
  std::vector<CaptureDeviceInfo> cameras() const override { return {}; }
  std::optional<CaptureDeviceInfo> defaultCamera() const override { return std::nullopt; }
  std::vector<CaptureDeviceInfo> microphones() const override { return {}; }
  std::unique_ptr<CaptureSource> open(const std::string&, const std::optional<std::string>&, bool) override {
    return nullptr;
  }
};

struct CameraSpec {
  std::optional<std::string> device{};
  std::optional<CameraAction> action{};
  std::optional<std::string> fill{};
  std::optional<std::string> deviceMetadata{};
  bool listener = false;
};

// A camera over the whole slide.
std::shared_ptr<ContentType> cameraElement(const std::string& id, const CameraSpec& spec, float x = 0, float y = 0,
                                           float w = 1, float h = 1) {
  auto c = testing::element(id, ComponentType::camera, x, y, w, h);
  c->data->setDevice(spec.device);
  c->data->action = spec.action;
  c->data->setContentfillmode(spec.fill);
  if (spec.deviceMetadata) {
    MetaType meta;
    meta.name = "devicename";
    meta.value = spec.deviceMetadata;
    c->editMetadata().push_back(meta);
  }
  if (spec.listener) {
    EventListener listener;
    listener.event = EventListener::EventType::takepicture;
    EventListeners listeners;
    listeners.listener.push_back(listener);
    listeners.takePicture = std::make_shared<EventListenerItem>(listener);
    c->setEventListeners(listeners);
  }
  return c;
}

class CameraTest : public testing::LiveComponentFixture {
 protected:
  CameraTest() { factory_.setCaptureSystem(system_); }
  ~CameraTest() override {
    view_.reset();
    window_.reset();
  }

  SlideViewModel& slide(const std::string& calculated, std::vector<std::shared_ptr<ContentType>> elements) {
    view_.reset();
    return LiveComponentFixture::slide(calculated, std::move(elements), dir_.path());
  }
  CameraViewModel* camera() const {
    for (auto* c : slideModel_->componentModels())
      if (auto* found = dynamic_cast<CameraViewModel*>(c)) return found;
    return nullptr;
  }
  TestPatternSource* pattern(CameraViewModel* c) const { return dynamic_cast<TestPatternSource*>(c->source()); }
  // The camera alone in its view, its picture once the bars are there.
  QImage draw(CameraViewModel& c, QSize size) {
    view_ = std::make_unique<testing::QmlViewShot>();
    view_->show("qml/media/camera/CameraComponentView.qml", {{"model", QVariant::fromValue<QObject*>(&c)}}, size,
                Qt::magenta);
    EXPECT_TRUE(waitFor([&] { return pattern(&c) && !pattern(&c)->lastFrame().isNull(); })) << "no frame";
    QTest::qWait(200);
    return view_->grab();
  }

  std::shared_ptr<TestPatternCaptureSystem> system_ = std::make_shared<TestPatternCaptureSystem>();
  std::unique_ptr<testing::QmlViewShot> view_;
  std::unique_ptr<QQuickView> window_;
};

TEST(CameraFillMode, ReadFromTheContentText) {
  struct Case {
    const char* text;
    ContentMode mode;
  } cases[] = {
      {"stretch", ContentMode::stretch}, {"cover", ContentMode::fill},    {"contain", ContentMode::fit},
      {"", ContentMode::stretch},        {"fit", ContentMode::stretch},   {"fill", ContentMode::stretch},
      {"Cover", ContentMode::stretch},   {"contain ", ContentMode::stretch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(cameraFillModeOf(c.text), c.mode);
  }
}

// The device rule through the model: the configured name (else the "devicename" metadata) picks
// the camera; nothing configured takes the default one; a name that selects none leaves the
// component without a picture.
TEST_F(CameraTest, DeviceChosenByConfiguredName) {
  struct Case {
    CameraSpec spec;
    bool found;
  } cases[] = {
      {{}, true},
      {{.device = "Test Pattern"}, true},
      {{.device = "Test Pattern (videotestsrc 1.22)"}, true},
      {{.device = "videotestsrc"}, true},
      {{.device = "Test"}, false},
      {{.device = "HD Webcam"}, false},
      {{.deviceMetadata = "Test Pattern 2"}, true},
      {{.deviceMetadata = "Pattern"}, false},
      {{.device = "Test Pattern", .deviceMetadata = "HD Webcam"}, true},  // the content's own key first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec.device.value_or("-") + " / " + c.spec.deviceMetadata.value_or("-"));
    testing::LogLines log;
    slide("infinite", {cameraElement("cam", c.spec)});
    EXPECT_EQ(camera()->source() != nullptr, c.found);
    EXPECT_EQ(log.count("no captureDevice found"), c.found ? 0 : 1);
  }
}

// Without a camera the component logs it, shows nothing, and the slide still ends on time.
TEST_F(CameraTest, NoCameraLeavesTheSlideGoingOn) {
  factory_.setCaptureSystem(std::make_shared<NoCaptureDevices>());
  testing::LogLines log;
  auto& s = slide("1", {cameraElement("cam", {.action = CameraAction::all})});
  EXPECT_EQ(log.count("no captureDevice found"), 1);
  bool ended = false;
  QObject::connect(&s, &SlideViewModel::durationEnded, [&] { ended = true; });
  s.shown();
  camera()->resume();
  camera()->cameraTakePicture();
  camera()->applyVolume(0.5f);
  EXPECT_TRUE(waitFor([&] { return ended; }));
  EXPECT_EQ(s.componentCount(), 1) << "no photo";
}

// Resuming switches the device on and pausing switches it off; play and stop leave it as it is,
// and it goes off for good with the model, when its slide is discarded.
TEST_F(CameraTest, CaptureRunsFromResumeToPauseOrRelease) {
  slide("infinite", {cameraElement("cam", {})});
  TestPatternSource* source = pattern(camera());
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->pipelineState(), "NULL") << "nothing runs before the component is resumed";
  struct Step {
    const char* what;
    std::function<void(CameraViewModel&)> run;
    bool running;
  };
  for (const auto& step : std::vector<Step>{
           {"play", [](CameraViewModel& c) { c.play(); }, false},
           {"resume", [](CameraViewModel& c) { c.resume(); }, true},
           {"stop", [](CameraViewModel& c) { c.stop(); }, true},
           {"play again", [](CameraViewModel& c) { c.play(); }, true},
           {"stop after a fade", [](CameraViewModel& c) { c.stop(0.5); }, true},
           {"pause", [](CameraViewModel& c) { c.pause(false); }, false},
           {"play while paused", [](CameraViewModel& c) { c.play(); }, false},
           {"stop while paused", [](CameraViewModel& c) { c.stop(); }, false},
           {"resume again", [](CameraViewModel& c) { c.resume(); }, true},
       }) {
    SCOPED_TRACE(step.what);
    step.run(*camera());
    EXPECT_EQ(source->isActive(), step.running);
    if (step.running) {
      EXPECT_TRUE(waitFor([&] { return source->pipelineState() == "PLAYING"; }));
    } else {
      EXPECT_EQ(source->pipelineState(), "NULL");
    }
  }
  ASSERT_FALSE(system_->opened().empty());
  QPointer<TestPatternSource> opened = system_->opened().back();
  ASSERT_EQ(opened.data(), source);
  slideModel_.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(opened.isNull()) << "the device goes with the model";
}

// The component volume reaches the device's sound.
TEST_F(CameraTest, VolumeReachesTheSource) {
  slide("infinite", {cameraElement("cam", {})});
  camera()->setVolume(0.25f, 0);
  EXPECT_FLOAT_EQ(camera()->source()->volume(), 0.25f);
  EXPECT_FLOAT_EQ(camera()->currentVolume(), 0.25f);
}

// Each photo runs the "takePicture" actions; a camera keeps its 20 newest photos on the slide.
TEST_F(CameraTest, PhotosRunTheListenerAndTheOldestGoes) {
  int runs = 0;
  ComponentServices::of(*control_).runTouchActions = [&runs](const EventListenerItem& item, PlayControl&) {
    if (item.listener.event == EventListener::EventType::takepicture) ++runs;
  };
  auto& s = slide("infinite", {cameraElement("cam", {.action = CameraAction::takepicture, .listener = true})});
  s.shown();
  CameraViewModel* cam = camera();
  cam->resume();
  ASSERT_TRUE(waitFor([&] { return !pattern(cam)->lastFrame().isNull(); }));
  QPointer<ComponentViewModel> first;
  for (int i = 1; i <= 21; ++i) {
    cam->cameraTakePicture();
    ASSERT_TRUE(waitFor([&] { return runs == i; })) << "photo " << i;
    if (i == 1) first = cam->photos().front();
  }
  EXPECT_EQ(cam->photos().size(), CameraViewModel::kMaximumPhotos);
  EXPECT_EQ(s.componentCount(), 21) << "the camera and its 20 newest photos";
  EXPECT_TRUE(first.isNull()) << "the oldest photo went";
  auto* newest = dynamic_cast<ImageViewModel*>(cam->photos().back());
  ASSERT_NE(newest, nullptr);
  ASSERT_TRUE(newest->data().has_value());
  QImage photo;
  ASSERT_TRUE(photo.loadFromData(*newest->data()));
  EXPECT_EQ(photo.size(), QSize(320, 240)) << "the last frame, whole";
}

// The test bars drawn in a 200 x 300 frame: "contain" letterboxes them above and below, "cover"
// crops their sides (the second bar is left, the sixth right), "stretch" and anything else
// stretch all seven over the width.
TEST_F(CameraTest, BarsFillTheFrameByFillMode) {
  const QColor white(255, 255, 255), yellow(255, 255, 0), green(0, 255, 0), red(255, 0, 0), blue(0, 0, 255);
  struct Case {
    std::optional<std::string> fill;
    QColor topCentre, left, right;
  } cases[] = {
      {"contain", Qt::magenta, white, blue},
      {"cover", green, yellow, red},
      {"stretch", green, white, blue},
      {std::nullopt, green, white, blue},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fill.value_or("(none)"));
    slide("infinite", {cameraElement("cam", {.action = CameraAction::scancode, .fill = c.fill})});
    camera()->play();
    const QImage shot = draw(*camera(), QSize(200, 300));
    auto near = [](QColor a, QColor b) {
      return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
             std::abs(a.blue() - b.blue()) < 24;
    };
    const QColor top = shot.pixelColor(100, 10), left = shot.pixelColor(5, 110), right = shot.pixelColor(194, 110);
    EXPECT_TRUE(near(top, c.topCentre)) << top.name().toStdString();
    EXPECT_TRUE(near(left, c.left)) << left.name().toStdString();
    EXPECT_TRUE(near(right, c.right)) << right.name().toStdString();
    view_.reset();
  }
}

// "scancode" shows the live picture alone: no shutter, and a tap takes no photo; "takepicture"
// puts the black shutter in the middle.
TEST_F(CameraTest, ShutterOnlyWhenPhotosAreAllowed) {
  for (auto action : {CameraAction::scancode, CameraAction::takepicture}) {
    const bool photos = action == CameraAction::takepicture;
    SCOPED_TRACE(photos ? "takepicture" : "scancode");
    auto& s = slide("infinite", {cameraElement("cam", {.action = action})});
    s.shown();
    camera()->play();
    const QImage shot = draw(*camera(), QSize(300, 300));
    auto* shutter = view_->item()->findChild<QQuickItem*>("cameraShutter");
    ASSERT_NE(shutter, nullptr);
    EXPECT_EQ(shutter->isVisible(), photos);
    // Around the centre lie the bright middle bars; only the glyph is dark there.
    int dark = 0;
    for (int x = 120; x < 180; ++x)
      for (int y = 110; y < 190; ++y) dark += shot.pixelColor(x, y).lightness() < 40;
    if (photos) {
      EXPECT_GT(dark, 300) << "the shutter";
    } else {
      EXPECT_EQ(dark, 0);
    }
    QTest::mouseClick(view_->item()->window(), Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_EQ(waitFor([&] { return s.componentCount() == 2; }, photos ? 10000 : 1000), photos);
    view_.reset();
  }
}

// The shown component's picture runs on through a stop and a play; a pause ends its pipeline and
// a resume starts it again.
TEST_F(CameraTest, AStopLeavesThePictureOfTheViewRunning) {
  slide("infinite", {cameraElement("cam", {})});
  camera()->play();
  draw(*camera(), QSize(160, 120));
  TestPatternSource* source = pattern(camera());
  EXPECT_EQ(source->pipelineState(), "PLAYING") << "the view started it";
  camera()->stop();
  EXPECT_EQ(source->pipelineState(), "PLAYING");
  camera()->play();
  EXPECT_EQ(source->pipelineState(), "PLAYING");
  camera()->pause(false);
  EXPECT_EQ(source->pipelineState(), "NULL");
  camera()->resume();
  EXPECT_TRUE(waitFor([&] { return source->pipelineState() == "PLAYING"; }));
}

// On a slide: a tap on the camera adds the photo as a draggable image over 80 % of the slide, in
// front of everything, drawn with the bars.
TEST_F(CameraTest, TapAddsThePhotoInFront) {
  QImage redPicture(20, 20, QImage::Format_RGB32);
  redPicture.fill(Qt::red);
  ASSERT_TRUE(redPicture.save(QString::fromStdString((dir_.path() / "red.png").string())));
  auto background = testing::element("red", ComponentType::image, 0, 0, 1, 1);
  background->data->setMediaFile("red.png");
  auto& s = slide("infinite", {std::move(background),
                               cameraElement("cam", {.action = CameraAction::all}, 0.75f, 0.75f, 0.25f, 0.25f)});
  window_ = std::make_unique<QQuickView>();
  window_->engine()->addImportPath(QStringLiteral("qrc:/"));
  window_->engine()->addImageProvider(QLatin1String(inline_pictures::kProviderName), new InlinePictureProvider);
  window_->setResizeMode(QQuickView::SizeRootObjectToView);
  window_->setInitialProperties({{"model", QVariant::fromValue<QObject*>(&s)}});
  window_->setSource(QUrl(QStringLiteral("qrc:/Oblanto/PlaybackViews/PlayerSlide.qml")));
  ASSERT_EQ(window_->status(), QQuickView::Ready);
  window_->resize(400, 200);
  window_->show();
  ASSERT_TRUE(waitFor([&] { return window_->isExposed(); }));
  CameraViewModel* cam = camera();
  ASSERT_TRUE(waitFor([&] { return cam->isVisible() && !pattern(cam)->lastFrame().isNull(); }));
  // The camera lies in the corner of the red picture.
  EXPECT_GT(window_->grabWindow().pixelColor(200, 100).red(), 200);

  QTest::mouseClick(window_.get(), Qt::LeftButton, {}, QPoint(10, 10));
  QTest::qWait(300);
  EXPECT_EQ(s.componentCount(), 2) << "a tap outside the camera takes no photo";
  QTest::mouseClick(window_.get(), Qt::LeftButton, {}, QPoint(350, 180));
  ASSERT_TRUE(waitFor([&] { return s.componentCount() == 3; }));
  auto* photo = dynamic_cast<ImageViewModel*>(s.componentModels().back());
  ASSERT_NE(photo, nullptr);
  for (auto* other : s.componentModels()) {
    if (other == photo) continue;
    EXPECT_GT(photo->z(), other->z());
  }
  EXPECT_DOUBLE_EQ(photo->x(), 0.1f);
  EXPECT_DOUBLE_EQ(photo->y(), 0.1f);
  EXPECT_DOUBLE_EQ(photo->width(), 0.8f);
  EXPECT_DOUBLE_EQ(photo->height(), 0.8f);
  EXPECT_TRUE(photo->element().params->draggable);
  // After its elastic entrance the photo covers the middle of the slide with the bars: the
  // fourth (green) bar at the centre, the first (white) one at its left.
  ASSERT_TRUE(waitFor([&] {
    const QImage shot = window_->grabWindow();
    const QColor centre = shot.pixelColor(200, 60), left = shot.pixelColor(50, 60);
    return centre.green() > 150 && centre.red() < 60 && left.red() > 150 && left.blue() > 150;
  })) << "the photo is not drawn in front";
}

// The machine's own camera, when it has one, delivers frames and goes off with stop().
TEST(CameraDevice, RealCameraDeliversFrames) {
  if (QMediaDevices::videoInputs().isEmpty()) GTEST_SKIP() << "this machine has no camera";
  QtCaptureSystem system;
  const auto chosen = system.defaultCamera();
  ASSERT_TRUE(chosen.has_value());
  auto source = system.open(chosen->id, std::nullopt, true);
  ASSERT_NE(source, nullptr);
  QVideoSink sink;
  int frames = 0;
  QObject::connect(&sink, &QVideoSink::videoFrameChanged, [&frames](const QVideoFrame& f) { frames += f.isValid(); });
  source->setVideoSink(&sink);
  source->start();
  EXPECT_TRUE(waitFor([&] { return frames > 3; }, 20000));
  source->stop();
  EXPECT_TRUE(waitFor([&] { return !source->isActive(); }));
}

}  // namespace
}  // namespace oblanto
