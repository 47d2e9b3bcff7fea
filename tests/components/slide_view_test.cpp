// The slide views drawn by the real scene graph under a private X server (tests/support/with-xvfb),
// checked at the pixels that matter. Animations run on a stepped clock: one frame is 16 ms.

#include <gtest/gtest.h>

#include <QColor>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QThread>
#include <QtQml/qqmlextensionplugin.h>

#include <QPointer>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <tuple>

#include "base/settings/settings.h"
#include "components/component_hand_over.h"
#include "components/component_view_model.h"
#include "components/frame_report.h"
#include "components/volume_view_model.h"
#include "core/volume/volume_state.h"
#include "factory/default_component_factory.h"
#include "media/image/image_view_model.h"
#include "media/image/inline_pictures.h"
#include "playback/play_control.h"
#include "playback/slide_play_recorder.h"
#include "playback/slide_state.h"
#include "playback/slide_view_model.h"
#include "support/content_elements.h"
#include "support/element_slide.h"
#include "support/stepped_animation_driver.h"
#include "support/temp_dir.h"

Q_IMPORT_QML_PLUGIN(Oblanto_ComponentsPlugin)

namespace oblanto {
namespace {

using testing::colourEffect;
using testing::element;
using testing::ElementSlide;

testing::SteppedAnimationDriver& animationDriver() { return testing::SteppedAnimationDriver::shared(); }

constexpr int kWidth = 400, kHeight = 200;

bool closeTo(QColor a, QColor b, int tolerance = 12) {
  return std::abs(a.red() - b.red()) < tolerance && std::abs(a.green() - b.green()) < tolerance &&
         std::abs(a.blue() - b.blue()) < tolerance;
}

std::string text(QColor c) { return c.name().toStdString(); }

// Whether every picture below `item` has been decoded or given up: pictures load on threads of
// their own, and on a loaded machine they may take longer than the frames a test steps.
bool picturesSettled(QQuickItem* item) {
  if (item->inherits("QQuickImageBase")) {
    const int status = item->property("status").toInt();  // Null, Ready, Loading, Error
    if (status == 2 || (status == 0 && !item->property("source").toUrl().isEmpty())) return false;
  }
  for (QQuickItem* child : item->childItems())
    if (!picturesSettled(child)) return false;
  return true;
}

// A window showing one QML file of the slide views with the given properties.
class ViewWindow {
 public:
  ViewWindow(const char* file, const QVariantMap& properties) {
    view_.engine()->addImportPath(QStringLiteral("qrc:/"));
    view_.engine()->addImageProvider(QLatin1String(inline_pictures::kProviderName), new InlinePictureProvider);
    view_.setResizeMode(QQuickView::SizeRootObjectToView);
    view_.setInitialProperties(properties);
    view_.setSource(QUrl(QStringLiteral("qrc:/Oblanto/PlaybackViews/") + QLatin1String(file)));
    EXPECT_EQ(view_.status(), QQuickView::Ready);
    for (const auto& e : view_.errors()) ADD_FAILURE() << e.toString().toStdString();
    view_.resize(kWidth, kHeight);
    view_.show();
    // The X server maps the window in its own time; bounded at 10 s.
    QElapsedTimer waited;
    waited.start();
    while (!view_.isExposed() && waited.elapsed() < 10000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(2);
    }
    EXPECT_TRUE(view_.isExposed());
    animationDriver().installOnce();  // after the scene graph made its own driver
  }
  QImage frame() {
    QCoreApplication::processEvents();
    return view_.grabWindow();
  }
  QImage step() {
    animationDriver().step();
    return frame();
  }
  // Runs the event loop, without a step of the animations, until the pictures are decoded.
  void waitForPictures() {
    QElapsedTimer waited;
    waited.start();
    while (!picturesSettled(view_.contentItem()) && waited.elapsed() < 20000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(2);
    }
    EXPECT_TRUE(picturesSettled(view_.contentItem())) << "the pictures were not decoded";
  }
  QQuickView& view() { return view_; }

 private:
  QQuickView view_;
};

// The first picture below `item` that has loaded; none while none has.
QQuickItem* loadedImage(QQuickItem* item) {
  if (item->inherits("QQuickImage") && item->property("status").toInt() == 1) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = loadedImage(child)) return found;
  return nullptr;
}

// Keeps the component plays the views report.
class ComponentPlays final : public SlidePlayRecorder {
 public:
  void slidePlayed(const PlaybackState&, const PlayNode&, TimePoint, TimePoint) override {}
  void componentPlayed(const PlaybackState&, const PlayNode* slide, const ComponentPlay& play) override {
    plays.push_back(play);
    slides.push_back(slide);
  }
  std::vector<ComponentPlay> plays;
  std::vector<const PlayNode*> slides;
};

class SlideViewTest : public ::testing::Test {
 protected:
  SlideViewTest() : home_("OBLANTO_HOME", dir_.path().string()) {
    PlaybackEnvironment env;
    env.timers = &timers_;
    env.factory = &factory_;
    env.volumeState = &volume_;
    env.playRecorder = &plays_;
    env.contentDirectory = [this] { return dir_.path(); };
    control_ = std::make_unique<PlayControl>(env);
  }
  void picture(const std::string& name, QColor colour) {
    QImage img(20, 20, QImage::Format_ARGB32);
    img.fill(colour);
    ASSERT_TRUE(img.save(QString::fromStdString((dir_.path() / name).string())));
  }
  // A grey slide with a red, a green and a blue picture, added in that order at the x given, each
  // half the slide wide and nearly its height.
  void addColourPictures(ElementSlide& slide, float red, float green, float blue) {
    picture("red.png", Qt::red);
    picture("green.png", Qt::green);
    picture("blue.png", Qt::blue);
    slide.effects.push_back(colourEffect("#808080"));
    const std::pair<const char*, float> images[] = {{"red.png", red}, {"green.png", green}, {"blue.png", blue}};
    for (const auto& [file, at] : images) {
      auto c = element(file, ComponentType::image, at, 0, 0.5f, 0.9f);
      c->data->setMediaFile(file);
      slide.add(c);
    }
  }
  // Three stripes, red, green and blue, side by side: 60 x 20.
  void stripes(const std::string& name) {
    QImage img(60, 20, QImage::Format_ARGB32);
    for (int x = 0; x < 60; ++x)
      for (int y = 0; y < 20; ++y) img.setPixelColor(x, y, x < 20 ? Qt::red : x < 40 ? Qt::green : Qt::blue);
    ASSERT_TRUE(img.save(QString::fromStdString((dir_.path() / name).string())));
  }
  QImage render(SlideViewModel& model) {
    ViewWindow window("PlayerSlide.qml", {{"model", QVariant::fromValue<QObject*>(&model)}});
    timers_.runDue();
    window.frame();
    window.waitForPictures();
    return window.frame();
  }
  testing::TempDir dir_;
  testing::ScopedEnv home_;
  ComponentPlays plays_;
  VolumeState volume_;
  ManualPlaybackTimers timers_;
  DefaultComponentFactory factory_;
  std::unique_ptr<PlayControl> control_;
};

TEST_F(SlideViewTest, BackgroundAndStackingOrder) {
  ElementSlide slide("10", dir_.path(), "s");
  addColourPictures(slide, 0.0f, 0.25f, 0.5f);
  SlideViewModel model(&slide, Timeline::main, *control_);
  const QImage shot = render(model);
  ASSERT_EQ(shot.width(), kWidth);
  EXPECT_TRUE(closeTo(shot.pixelColor(50, 100), Qt::red));
  EXPECT_TRUE(closeTo(shot.pixelColor(150, 100), Qt::green));  // green lies over red
  EXPECT_TRUE(closeTo(shot.pixelColor(250, 100), Qt::blue));   // blue over green
  EXPECT_TRUE(closeTo(shot.pixelColor(390, 100), Qt::blue));
  EXPECT_TRUE(closeTo(shot.pixelColor(200, 195), QColor(0x80, 0x80, 0x80)));  // the background below them
  // The view told the model it came on screen, and that it left when the view went.
  EXPECT_TRUE(model.startTime().has_value());
  EXPECT_FALSE(model.isShown());
}

TEST_F(SlideViewTest, ColourBackgroundAndText) {
  ElementSlide slide("10", dir_.path(), "s");
  slide.effects.push_back(colourEffect("0000FF"));
  auto t = element("t", ComponentType::text, 0, 0, 1, 1);
  t->data->setText("{{big}}");
  FontType font;
  font.color = "#FF0000";
  font.size = 0.2;
  t->data->setFont(font);
  slide.add(t);
  control_->setState({{"big", "MMMMMMMM"}});
  SlideViewModel model(&slide, Timeline::main, *control_);
  const QImage shot = render(model);
  EXPECT_TRUE(closeTo(shot.pixelColor(2, 198), Qt::blue));
  int red = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < kWidth; ++x) red += closeTo(shot.pixelColor(x, y), Qt::red) ? 1 : 0;
  EXPECT_GT(red, 200);  // the text is drawn in its colour at the top
}

// How a 3:1 picture of three stripes lands in a square frame in the middle of a grey slide.
TEST_F(SlideViewTest, ImageInEachFitMode) {
  stripes("stripes.png");
  struct Case {
    ContentMode mode;
    QColor top, left, middle, right;  // at the frame's top centre, and across its middle row
  };
  const QColor grey(0x80, 0x80, 0x80);
  const Case cases[] = {
      {ContentMode::fit, grey, Qt::red, Qt::green, Qt::blue},           // letterboxed
      {ContentMode::fill, Qt::green, Qt::green, Qt::green, Qt::green},  // the middle stripe fills it
      {ContentMode::stretch, Qt::green, Qt::red, Qt::green, Qt::blue},  // squeezed to the frame
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    ElementSlide slide("10", dir_.path(), "s");
    slide.effects.push_back(colourEffect("808080"));
    SlideViewModel model(&slide, Timeline::main, *control_);
    // The frame: 120 x 120 pixels at (140, 40).
    auto content = element("img", ComponentType::image, 0.35f, 0.2f, 0.3f, 0.6f);
    content->data->setMediaFile("stripes.png");
    ContentRef ref;
    ref.id = ref.name = "img";
    ref.kind = "image";
    model.appendComponentModel(factory_.make(content, ref, *control_, &slide, c.mode));
    const QImage shot = render(model);
    EXPECT_TRUE(closeTo(shot.pixelColor(200, 42), c.top)) << text(shot.pixelColor(200, 42));
    EXPECT_TRUE(closeTo(shot.pixelColor(150, 100), c.left)) << text(shot.pixelColor(150, 100));
    EXPECT_TRUE(closeTo(shot.pixelColor(200, 100), c.middle)) << text(shot.pixelColor(200, 100));
    EXPECT_TRUE(closeTo(shot.pixelColor(250, 100), c.right)) << text(shot.pixelColor(250, 100));
    EXPECT_TRUE(closeTo(shot.pixelColor(130, 100), grey));  // nothing drawn outside the frame
    EXPECT_TRUE(closeTo(shot.pixelColor(270, 100), grey));
  }
}

// A text's colour, weight and size: bold covers more pixels than regular, a larger size makes
// taller letters, and nothing is drawn outside the text's frame.
TEST_F(SlideViewTest, TextFontWeightSizeAndColour) {
  struct Drawn {
    int pixels = 0, top = kHeight, bottom = -1, outside = 0;
  };
  auto draw = [&](std::int64_t weight, double size) {
    ElementSlide slide("10", dir_.path(), "s");
    slide.effects.push_back(colourEffect("000000"));
    auto t = element("t", ComponentType::text, 0.1f, 0.25f, 0.8f, 0.5f);
    t->data->setText("HHHH");
    FontType font;
    font.name = "DejaVu Sans";
    font.color = "#00FF00";
    font.size = size;
    font.weight = weight;
    t->data->setFont(font);
    slide.add(t);
    SlideViewModel model(&slide, Timeline::main, *control_);
    const QImage shot = render(model);
    Drawn d;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const QColor p = shot.pixelColor(x, y);
        if (p.green() < 128 || p.red() > 64 || p.blue() > 64) continue;
        const bool inside = x >= 40 && x < 360 && y >= 50 && y < 150;
        if (!inside) {
          ++d.outside;
          continue;
        }
        ++d.pixels;
        d.top = std::min(d.top, y);
        d.bottom = std::max(d.bottom, y);
      }
    }
    return d;
  };
  const Drawn regular = draw(400, 0.08);
  const Drawn bold = draw(700, 0.08);
  const Drawn large = draw(400, 0.12);
  EXPECT_GT(regular.pixels, 100);
  EXPECT_EQ(regular.outside + bold.outside + large.outside, 0);
  EXPECT_GT(bold.pixels, regular.pixels * 115 / 100);
  // Capital H at 0.08 of 1920 design pixels on a 400-pixel slide: about 0.73 * 32 = 23 pixels.
  EXPECT_NEAR(regular.bottom - regular.top, 23, 4);
  EXPECT_GT(large.bottom - large.top, (regular.bottom - regular.top) * 13 / 10);
}

// Background colour, border, rounded corners and mirroring of a component.
TEST_F(SlideViewTest, ComponentEffects) {
  stripes("stripes.png");
  ElementSlide slide("10", dir_.path(), "s");
  slide.effects.push_back(colourEffect("000000"));
  // A shape with a red fill, a 48-design-pixel (10 px) blue border and 96-pixel (20 px) corners.
  auto shape = element("shape", ComponentType::shape, 0.05f, 0.1f, 0.4f, 0.8f);
  EffectType fill("color");
  fill.color = "FF0000";
  EffectType border("border");
  border.color = "0000FF";
  border.size = 48;
  EffectType corners("borderradius");
  corners.radius = 96;
  shape->setEffects({fill, border, corners});
  slide.add(shape);
  // The stripes, mirrored left to right.
  auto mirrored = element("mirrored", ComponentType::image, 0.55f, 0.1f, 0.4f, 0.8f);
  mirrored->data->setMediaFile("stripes.png");
  EffectType mirror("mirror");
  mirror.x_bool = true;
  mirrored->setEffects({mirror});
  slide.add(mirrored);
  SlideViewModel model(&slide, Timeline::main, *control_);
  const QImage shot = render(model);
  // Shape frame: x 20..180, y 20..180.
  EXPECT_TRUE(closeTo(shot.pixelColor(100, 100), Qt::red)) << text(shot.pixelColor(100, 100));
  EXPECT_TRUE(closeTo(shot.pixelColor(24, 100), Qt::blue)) << text(shot.pixelColor(24, 100));
  EXPECT_TRUE(closeTo(shot.pixelColor(100, 176), Qt::blue)) << text(shot.pixelColor(100, 176));
  EXPECT_TRUE(closeTo(shot.pixelColor(21, 21), Qt::black)) << text(shot.pixelColor(21, 21));  // cut corner
  // Mirrored frame: x 220..380; blue now on the left, red on the right.
  EXPECT_TRUE(closeTo(shot.pixelColor(235, 100), Qt::blue)) << text(shot.pixelColor(235, 100));
  EXPECT_TRUE(closeTo(shot.pixelColor(365, 100), Qt::red)) << text(shot.pixelColor(365, 100));
}

// The items below `item` made from the QML type `type`.
int itemsOfType(QQuickItem* item, const char* type) {
  int count = QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String(type) + "_QMLTYPE") ? 1 : 0;
  for (QQuickItem* child : item->childItems()) count += itemsOfType(child, type);
  return count;
}

// A drop shadow falls beside its component and an inner shadow inside it, offset and in their
// colour; a slide without one makes no shadow at all (the first shadow asks the graphics driver
// for its limits, which a slide without one must not wait for before its first frame).
TEST_F(SlideViewTest, ShadowsOnlyWhereTheComponentHasOne) {
  struct Case {
    const char* effect;  // none: no shadow
    const char* type;    // the QML type that draws it
    QPoint green;        // a point of the shadow
    QPoint black;        // a point outside the component that no shadow reaches
  };
  // The red shape lies at x 20..120, y 20..100; shadows are 96 design pixels (20 px) right and down,
  // a little blurred (a blur of none draws no inner shadow).
  const Case cases[] = {
      {"initial", "DropShadow", {130, 110}, {130, 30}},
      {"innershadow", "InnerShadow", {25, 60}, {130, 110}},
      {nullptr, nullptr, {-1, -1}, {130, 110}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect ? c.effect : "no shadow");
    ElementSlide slide("10", dir_.path(), "s");
    slide.effects.push_back(colourEffect("000000"));
    auto shape = element("shape", ComponentType::shape, 0.05f, 0.1f, 0.25f, 0.4f);
    EffectType fill("color");
    fill.color = "FF0000";
    shape->setEffects({fill});
    if (c.effect != nullptr) {
      EffectType shadow(c.effect);
      shadow.color = "00FF00";
      shadow.offset_x = 96;
      shadow.offset_y = 96;
      shadow.blur = 10;
      shape->editEffects().push_back(shadow);
    }
    slide.add(shape);
    SlideViewModel model(&slide, Timeline::main, *control_);
    ViewWindow window("PlayerSlide.qml", {{"model", QVariant::fromValue<QObject*>(&model)}});
    timers_.runDue();
    window.frame();
    const QImage shot = window.frame();
    EXPECT_TRUE(closeTo(shot.pixelColor(70, 60), Qt::red)) << text(shot.pixelColor(70, 60));
    EXPECT_TRUE(closeTo(shot.pixelColor(c.black), Qt::black)) << text(shot.pixelColor(c.black));
    if (c.type != nullptr) {
      EXPECT_TRUE(closeTo(shot.pixelColor(c.green), Qt::green)) << text(shot.pixelColor(c.green));
      EXPECT_EQ(itemsOfType(window.view().rootObject(), c.type), 1);
    }
    for (const char* type : {"DropShadow", "InnerShadow"}) {
      if (c.type == nullptr || std::strcmp(type, c.type) != 0) {
        EXPECT_EQ(itemsOfType(window.view().rootObject(), type), 0) << type;
      }
    }
  }
}

// The window's frame once the pixel at (x, y) shows `colour` (pictures load in their own time),
// else the last one; bounded at 20 s.
QImage frameShowing(ViewWindow& window, int x, int y, QColor colour) {
  QElapsedTimer waited;
  waited.start();
  QImage shot = window.frame();
  while (!closeTo(shot.pixelColor(x, y), colour) && waited.elapsed() < 20000) {
    QThread::msleep(10);
    shot = window.frame();
  }
  return shot;
}

// The views below `item` that show a component model, by model.
void componentViews(QQuickItem* item, std::map<QObject*, QPointer<QQuickItem>>& views) {
  if (auto* model = item->property("componentModel").value<QObject*>()) views[model] = item;
  for (QQuickItem* child : item->childItems()) componentViews(child, views);
}

// A model added to a shown slide (a camera's photo) gets a view of its own in front, and one taken
// off loses its own; the views of the others stay the very same items.
TEST_F(SlideViewTest, AddingOrRemovingAComponentKeepsTheOtherViews) {
  ElementSlide slide("10", dir_.path(), "s");
  addColourPictures(slide, 0.0f, 0.5f, 0.25f);
  SlideViewModel model(&slide, Timeline::main, *control_, nullptr);
  // The blue one joins later, as a photo does.
  std::unique_ptr<PlaybackComponent> blue =
      control_->factory().makeComponentViewModel(slide.content(2), *control_, slide);
  model.removeComponentModel(model.componentModels().at(2));
  ViewWindow window("PlayerSlide.qml", {{"model", QVariant::fromValue<QObject*>(&model)}});
  timers_.runDue();
  window.frame();
  std::map<QObject*, QPointer<QQuickItem>> before;
  componentViews(window.view().rootObject(), before);
  ASSERT_EQ(before.size(), 2u);

  auto* added = dynamic_cast<QObject*>(blue.get());
  model.appendComponentModel(std::move(blue));
  timers_.runDue();
  QImage shot = frameShowing(window, 150, 100, Qt::blue);
  std::map<QObject*, QPointer<QQuickItem>> after;
  componentViews(window.view().rootObject(), after);
  ASSERT_EQ(after.size(), 3u);
  for (const auto& [m, view] : before) {
    EXPECT_FALSE(view.isNull()) << "a view was made again";
    EXPECT_EQ(after[m], view);
  }
  EXPECT_TRUE(after.count(added));
  EXPECT_TRUE(closeTo(shot.pixelColor(150, 100), Qt::blue)) << text(shot.pixelColor(150, 100));  // in front

  QObject* first = dynamic_cast<QObject*>(model.componentModels().at(0));
  model.removeComponentModel(model.componentModels().at(0));
  shot = frameShowing(window, 50, 100, QColor(0x80, 0x80, 0x80));
  std::map<QObject*, QPointer<QQuickItem>> last;
  componentViews(window.view().rootObject(), last);
  EXPECT_EQ(last.size(), 2u);
  EXPECT_FALSE(last.count(first));
  for (QObject* kept : {dynamic_cast<QObject*>(model.componentModels().at(0)), added}) {
    ASSERT_TRUE(after[kept]);
    EXPECT_EQ(last[kept], after[kept]);
  }
  EXPECT_TRUE(closeTo(shot.pixelColor(50, 100), QColor(0x80, 0x80, 0x80))) << text(shot.pixelColor(50, 100));
}

// A large picture is decoded reduced to what its frame shows (fit inside, fill to cover, stretch to
// cover both sides), off the main thread; a small one keeps its own size. Pictures that come as
// bytes, such as a hand-over's, are decoded the same way.
TEST_F(SlideViewTest, PictureIsDecodedAtTheSizeShown) {
  QImage large(3000, 1500, QImage::Format_RGB32);
  large.fill(Qt::green);
  ASSERT_TRUE(large.save(QString::fromStdString((dir_.path() / "large.png").string())));
  picture("small.png", Qt::red);  // 20 x 20
  struct Case {
    const char* file;
    ContentMode mode;
    QSize decoded;  // in a frame of 100 x 100 pixels
    bool asBytes = false;
  };
  const Case cases[] = {
      {"large.png", ContentMode::fit, {100, 50}},       {"large.png", ContentMode::fill, {200, 100}},
      {"large.png", ContentMode::stretch, {200, 100}},  {"small.png", ContentMode::fill, {20, 20}},
      {"large.png", ContentMode::fit, {100, 50}, true}, {"large.png", ContentMode::fill, {200, 100}, true},
      {"small.png", ContentMode::fit, {20, 20}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(static_cast<int>(c.mode)) + (c.asBytes ? " bytes" : ""));
    ElementSlide slide("10", dir_.path(), "s");
    slide.effects.push_back(colourEffect("000000"));
    SlideViewModel model(&slide, Timeline::main, *control_);
    auto content = element("img", ComponentType::image, 0.375f, 0.25f, 0.25f, 0.5f);  // x 150..250, y 50..150
    content->data->setMediaFile(c.file);
    ContentRef ref;
    ref.id = ref.name = "img";
    ref.kind = "image";
    if (c.asBytes) {
      QFile file(QString::fromStdString((dir_.path() / c.file).string()));
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      content->data->setMediaFile(std::nullopt);
      model.appendComponentModel(std::make_unique<ImageViewModel>(content, ref, *control_, std::nullopt, file.readAll(),
                                                                  c.mode, std::nullopt));
    } else {
      model.appendComponentModel(factory_.make(content, ref, *control_, &slide, c.mode));
    }
    auto* image = dynamic_cast<ImageViewModel*>(model.componentModels().at(0));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->decodeSize(100, 100, 1.0), c.decoded);
    EXPECT_EQ(image->decodeSize(100, 100, 2.0), std::string(c.file) == "small.png" ? c.decoded : c.decoded * 2);
    EXPECT_EQ(image->decodeSize(0, 100, 1.0), QSize());

    ViewWindow window("PlayerSlide.qml", {{"model", QVariant::fromValue<QObject*>(&model)}});
    timers_.runDue();
    QQuickItem* shown = nullptr;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000) {  // decoded on a worker thread
      shown = loadedImage(window.view().contentItem());
      if (shown != nullptr) break;
      window.frame();
      QThread::msleep(5);
    }
    ASSERT_NE(shown, nullptr) << "the picture was not loaded";
    EXPECT_TRUE(shown->property("asynchronous").toBool());
    EXPECT_EQ(QSize(shown->implicitWidth(), shown->implicitHeight()), c.decoded);
  }
}

// A slide's picture background is decoded at the size of the slide, fitted or cropped; a
// stretched one at its own size. Fitted or cropped, it is drawn one texel a pixel, unfiltered;
// stretched, filtered.
TEST_F(SlideViewTest, BackgroundPictureIsDecodedAtTheSlideSize) {
  QImage large(3000, 3000, QImage::Format_RGB32);
  large.fill(Qt::green);
  ASSERT_TRUE(large.save(QString::fromStdString((dir_.path() / "square.png").string())));
  const std::tuple<EffectType::ImageStyle, QSize, bool> cases[] = {
      {EffectType::ImageStyle::cover, {400, 400}, false},
      {EffectType::ImageStyle::contain, {200, 200}, false},
      {EffectType::ImageStyle::stretch, {3000, 3000}, true},
  };
  for (const auto& [style, decoded, filtered] : cases) {
    SCOPED_TRACE(static_cast<int>(style));
    ElementSlide slide("10", dir_.path(), "s");
    EffectType background("image");
    background.media_file = "square.png";
    background.style = style;
    slide.effects.push_back(background);
    SlideViewModel model(&slide, Timeline::main, *control_);
    ViewWindow window("PlayerSlide.qml", {{"model", QVariant::fromValue<QObject*>(&model)}});
    // Decoded off the main thread: bounded at 20 s.
    QQuickItem* shown = nullptr;
    QElapsedTimer waited;
    waited.start();
    while ((shown = loadedImage(window.view().contentItem())) == nullptr && waited.elapsed() < 20000) window.frame();
    ASSERT_NE(shown, nullptr) << "no background picture loaded";
    EXPECT_EQ(QSize(shown->implicitWidth(), shown->implicitHeight()), decoded);
    EXPECT_TRUE(closeTo(window.frame().pixelColor(kWidth / 2, kHeight / 2), Qt::green));
    // Found on a frame after the picture came (bounded at 20 s).
    waited.restart();
    while (shown->smooth() != filtered && waited.elapsed() < 20000) window.step();
    EXPECT_EQ(shown->smooth(), filtered);
  }
}

// The remote "mirror" command turns the component over about an axis, as the remote's tile turns:
// "x" about the horizontal axis (upside down), "y" about the vertical one (left to right); by
// itself and on top of a mirror effect, which mirrors left to right.
TEST_F(SlideViewTest, MirrorCommandTurnsTheComponentOver) {
  // Four quarters, as wide as the frame is: red, blue over green, yellow.
  QImage quarters(40, 20, QImage::Format_ARGB32);
  for (int x = 0; x < 40; ++x)
    for (int y = 0; y < 20; ++y)
      quarters.setPixelColor(x, y, y < 10 ? (x < 20 ? Qt::red : Qt::blue) : (x < 20 ? Qt::green : Qt::yellow));
  ASSERT_TRUE(quarters.save(QString::fromStdString((dir_.path() / "quarters.png").string())));
  struct Case {
    const char* name;
    bool effect;
    std::vector<nlohmann::json> commands;
    QColor topLeft, topRight;
  };
  const Case cases[] = {
      {"x: upside down", false, {{{"x", 1}}}, Qt::green, Qt::yellow},
      {"y: left to right", false, {{{"y", 1}}}, Qt::blue, Qt::red},
      {"both", false, {{{"x", 1}, {"y", 1}}}, Qt::yellow, Qt::green},
      {"x back to 0", false, {{{"x", 1}}, {{"x", 0}}}, Qt::red, Qt::blue},
      {"y over the effect", true, {{{"y", 1}}}, Qt::red, Qt::blue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ElementSlide slide("10", dir_.path(), "s");
    slide.effects.push_back(colourEffect("000000"));
    auto image = element("img", ComponentType::image, 0.1f, 0.1f, 0.8f, 0.8f);  // 40..360 × 20..180
    image->data->setMediaFile("quarters.png");
    if (c.effect) {
      EffectType mirror("mirror");
      mirror.x_bool = true;
      image->setEffects({mirror});
    }
    slide.add(image);
    SlideViewModel model(&slide, Timeline::main, *control_);
    ViewWindow window("PlayerSlide.qml", {{"model", QVariant::fromValue<QObject*>(&model)}});
    timers_.runDue();
    auto* component = dynamic_cast<ComponentViewModel*>(model.componentModels().at(0));
    ASSERT_NE(component, nullptr);
    for (const auto& command : c.commands) component->handle(ComponentCommand::parse("mirror", std::nullopt, command));
    window.waitForPictures();
    QImage shot;
    for (int f = 0; f < 60; ++f) shot = window.step();
    EXPECT_TRUE(closeTo(shot.pixelColor(100, 60), c.topLeft)) << text(shot.pixelColor(100, 60));
    EXPECT_TRUE(closeTo(shot.pixelColor(300, 60), c.topRight)) << text(shot.pixelColor(300, 60));
  }
}

// Effects that change what of the component shows: "crop" shows a part of its content at the
// component's corner; "translucent" lays a light blur of the slide behind it; "hero" the slide's
// hero picture, darkened a little under a white veil; a filter's blur blurs the content itself.
TEST_F(SlideViewTest, CropTranslucentHeroAndBlurEffects) {
  stripes("stripes.png");
  picture("red.png", Qt::red);
  EffectType crop("crop");  // 80 px from the left, 80 px wide, full height
  crop.x = 384;
  crop.width = 384;
  crop.height = 540;
  EffectType blur("filter");  // 20 px
  blur.blur = 96;
  struct Probe {
    int x, y;
    QColor colour;
  };
  struct Case {
    const char* name;
    const char* background;
    ComponentType kind;
    std::vector<EffectType> effects;
    std::vector<Probe> probes;
  };
  const QColor lightRed(0xFF, 0x4D, 0x4D);  // 30 % white over red
  const QColor heroRed(0xEA, 0x33, 0x33);   // red darkened by 0.1 under a veil of 20 % white
  const QColor redAndGreen(0x80, 0x80, 0);  // half of each, on their border blurred
  // The stripes in a 240 x 100 frame at (40, 50): red 40..120, green 120..200, blue 200..280.
  const Case cases[] = {
      {"none", "000000", ComponentType::image, {}, {{60, 100, Qt::red}, {160, 100, Qt::green}, {240, 100, Qt::blue}}},
      {"crop",
       "000000",
       ComponentType::image,
       {crop},
       {{60, 100, Qt::green}, {110, 100, Qt::green}, {160, 100, Qt::black}, {240, 100, Qt::black}}},
      {"translucent",
       "FF0000",
       ComponentType::shape,
       {EffectType("translucent")},
       {{160, 30, Qt::red}, {160, 55, lightRed}, {20, 100, Qt::red}}},
      {"hero",
       "000000",
       ComponentType::shape,
       {EffectType("hero")},
       {{160, 30, Qt::black}, {160, 100, heroRed}, {20, 100, Qt::black}}},
      {"blur",
       "000000",
       ComponentType::image,
       {blur},
       {{80, 100, Qt::red}, {120, 100, redAndGreen}, {160, 100, Qt::green}, {200, 100, QColor(0, 0x80, 0x80)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ElementSlide slide("10", dir_.path(), "s");
    slide.effects.push_back(colourEffect(c.background));
    auto content = element("c", c.kind, 0.1f, 0.25f, 0.6f, 0.5f);
    if (c.kind == ComponentType::image) content->data->setMediaFile("stripes.png");
    content->setEffects(c.effects);
    slide.add(content);
    // A hero picture, itself off the slide's visible part.
    auto hero = element("hero", ComponentType::image, 1.0f, 1.0f, 0.1f, 0.1f);
    hero->params->ishero = true;
    hero->data->setMediaFile("red.png");
    slide.add(hero);
    SlideViewModel model(&slide, Timeline::main, *control_);
    const QImage shot = render(model);
    for (const Probe& p : c.probes) {
      EXPECT_TRUE(closeTo(shot.pixelColor(p.x, p.y), p.colour, 24))
          << p.x << "," << p.y << ": " << text(shot.pixelColor(p.x, p.y));
    }
  }
}

// The hero picture is the first hero content's that names a file: a later hero content never
// stands in for it. Behind a slide without a background effect a picture that is missing or
// cannot be read shows the translucent stand-in; named through a picture effect, it shows nothing.
TEST_F(SlideViewTest, HeroBackgroundOfTheFirstHeroContent) {
  picture("red.png", Qt::red);
  {
    QFile broken(QString::fromStdString((dir_.path() / "broken.png").string()));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture at all");
  }
  const QColor heroRed(0xEA, 0x33, 0x33);  // red darkened by 0.1 under a veil of 20 % white
  const QColor veil(77, 77, 77);           // the stand-in without a backdrop: 30 % white over black
  EffectType heroEffect("herocomponent");
  EffectType brokenPicture("image");
  brokenPicture.media_file = "broken.png";
  struct Case {
    const char* name;
    std::vector<EffectType> effects;
    std::vector<const char*> heroFiles;  // "" for a hero content naming no file
    QColor expected;
  };
  const Case cases[] = {
      {"the first hero's picture", {}, {"red.png", "gone.png"}, heroRed},
      {"a hero naming no file is passed over", {}, {"", "red.png"}, heroRed},
      {"a missing first picture: the stand-in", {}, {"gone.png", "red.png"}, veil},
      {"an unreadable first picture: the stand-in", {}, {"broken.png", "red.png"}, veil},
      {"no hero content: nothing", {}, {}, Qt::black},
      {"through the effect, the hero's picture", {heroEffect}, {"red.png"}, heroRed},
      {"through the effect, a missing picture: nothing", {heroEffect}, {"gone.png", "red.png"}, Qt::black},
      {"an effect's unreadable picture: nothing", {brokenPicture}, {"broken.png"}, Qt::black},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ElementSlide slide("10", dir_.path(), "s");
    slide.effects = c.effects;
    int n = 0;
    for (const char* file : c.heroFiles) {
      auto hero = element("hero" + std::to_string(n++), ComponentType::image, 1.0f, 1.0f, 0.1f, 0.1f);
      hero->params->ishero = true;
      if (*file != 0) hero->data->setMediaFile(file);
      slide.add(hero);
    }
    SlideViewModel model(&slide, Timeline::main, *control_);
    // On black, so that the stand-in's light veil shows.
    ViewWindow window("PlayerSlide.qml", {{"model", QVariant::fromValue<QObject*>(&model)}});
    window.view().setColor(Qt::black);
    timers_.runDue();
    window.frame();
    window.waitForPictures();
    const QImage shot = window.frame();
    for (const QPoint at : {QPoint(200, 100), QPoint(20, 20)})
      EXPECT_TRUE(closeTo(shot.pixelColor(at), c.expected, 24)) << text(shot.pixelColor(at));
  }
}

// A component with sound starts silent and fades in over its in-transition as its view appears.
TEST_F(SlideViewTest, SoundFadesInWithTheInTransition) {
  ElementSlide slide("10", dir_.path(), "s");
  slide.effects.push_back(colourEffect("000000"));
  auto c = element("film", ComponentType::video, 0, 0, 1, 1);
  c->data->setUrl(
      QUrl::fromLocalFile(QString::fromStdString((dir_.path() / "film.mp4").string())).toString().toStdString());
  c->editTransition().in = testing::transition(animationType::fade, 1.0f);
  slide.add(c);
  SlideViewModel model(&slide, Timeline::main, *control_);
  auto* sound = dynamic_cast<VolumeViewModel*>(model.componentModels().at(0));
  ASSERT_NE(sound, nullptr);
  EXPECT_FALSE(sound->isFading());
  ViewWindow window("PlayerSlide.qml", {{"model", QVariant::fromValue<QObject*>(&model)}});
  window.frame();
  EXPECT_TRUE(sound->isFading());
}

// Components with a customer reference report their play when their view leaves the screen, a
// VIOOH component among them; those without one, and dynamic, VAST and ad-manager components
// (whose media report their own plays), do not.
TEST_F(SlideViewTest, ComponentPlaysWithACustomerReferenceAreReported) {
  picture("red.png", Qt::red);
  ElementSlide slide("10", dir_.path(), "s");
  struct Entry {
    const char* id;
    ComponentType kind;
    const char* reference;
  };
  const Entry entries[] = {{"banner", ComponentType::image, "ad-7"}, {"plain", ComponentType::image, ""},
                           {"feed", ComponentType::dynamic, "ad-8"}, {"exchange", ComponentType::viooh, "ad-9"},
                           {"spot", ComponentType::vast, "ad-10"},   {"slot", ComponentType::admanager, "ad-11"}};
  for (const Entry& e : entries) {
    auto c = element(e.id, e.kind, 0, 0, 0.5f, 0.5f);
    c->data->setMediaFile("red.png");
    if (*e.reference != '\0') c->params->customerref = e.reference;
    slide.add(c);
  }
  SlideViewModel model(&slide, Timeline::main, *control_);
  const TimePoint shownAt = timers_.now();
  render(model);
  ASSERT_EQ(plays_.plays.size(), 2U);
  std::map<std::string, std::size_t> played;
  for (std::size_t i = 0; i < plays_.plays.size(); ++i) played[plays_.plays[i].id] = i;
  ASSERT_EQ(played.count("banner"), 1U);
  ASSERT_EQ(played.count("exchange"), 1U);
  for (const auto& [id, reference] : {std::pair{"banner", "ad-7"}, std::pair{"exchange", "ad-9"}}) {
    const ComponentPlay& play = plays_.plays[played[id]];
    EXPECT_EQ(play.name, id);
    EXPECT_EQ(play.referenceId, reference);
    EXPECT_EQ(play.startTime, shownAt) << id;
    EXPECT_EQ(plays_.slides[played[id]], &slide) << id;
  }
}

// A red slide changes to a blue one. After every frame of the change each point of the frame is
// a mix of the two, never darker: the old slide is drawn until the new one covers it.
TEST_F(SlideViewTest, SlideChangeWithoutBlackFrame) {
  struct Case {
    const char* name;
    animationType outOfRed, intoBlue;
  };
  const Case cases[] = {
      {"fade over fade", animationType::fade, animationType::fade},
      {"move in over fade", animationType::fade, animationType::movein},
      {"zoom in while moving out", animationType::movein, animationType::zoomin},
      {"move out, move in", animationType::movein, animationType::movein},
      {"wipe after wipe", animationType::wipe, animationType::wipe},
      {"fade in after no transition", animationType::noAnimation, animationType::fade},
      {"zoom out, fade in", animationType::zoomin, animationType::fade},
      {"no transition", animationType::noAnimation, animationType::noAnimation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ElementSlide red("10", dir_.path(), "red");
    red.effects.push_back(colourEffect("FF0000"));
    red.out = testing::transition(c.outOfRed, 0.4f, TimingType::easeInOut);
    ElementSlide blue("10", dir_.path(), "blue");
    blue.effects.push_back(colourEffect("0000FF"));
    blue.in = testing::transition(c.intoBlue, 0.4f, TimingType::easeInOut);
    SlideState layer(Timeline::main);
    layer.setElement(&red, false, *control_);
    ViewWindow window("PlayerTimeline.qml", {{"slideState", QVariant::fromValue<QObject*>(&layer)}});
    QImage shot = window.frame();
    ASSERT_TRUE(closeTo(shot.pixelColor(kWidth / 2, kHeight / 2), Qt::red)) << text(shot.pixelColor(200, 100));

    layer.setElement(&blue, false, *control_);
    int frames = 0;
    bool arrived = false;
    for (; frames < 60 && !arrived; ++frames) {
      shot = window.step();
      for (const QPoint at :
           {QPoint(kWidth / 2, kHeight / 2), QPoint(3, 3), QPoint(kWidth - 4, 3), QPoint(3, kHeight - 4),
            QPoint(kWidth - 4, kHeight - 4), QPoint(kWidth / 4, kHeight / 2), QPoint(kWidth * 3 / 4, kHeight / 2)}) {
        const QColor p = shot.pixelColor(at);
        EXPECT_GE(p.red() + p.blue(), 230)
            << "frame " << frames << " at " << at.x() << "," << at.y() << ": " << text(p);
        EXPECT_LT(p.green(), 16) << "frame " << frames << ": " << text(p);
      }
      const QColor centre = shot.pixelColor(kWidth / 2, kHeight / 2);
      arrived = closeTo(centre, Qt::blue, 3) && closeTo(shot.pixelColor(2, 2), Qt::blue, 3) &&
                closeTo(shot.pixelColor(kWidth - 3, kHeight - 3), Qt::blue, 3);
    }
    EXPECT_TRUE(arrived) << "still changing after " << frames << " frames";
    if (c.intoBlue != animationType::noAnimation) {
      EXPECT_GT(frames, 10);  // the change was animated
    }
  }
}

// The slide a layer shows next is built ahead of its change, where it cannot be seen, its
// pictures decoded; the change takes that very view. A prepared slide that is not shown goes. A
// slide whose background picture is still being decoded keeps the one before at rest.
TEST_F(SlideViewTest, PreparedSlideIsBuiltAheadAndTakenAtItsChange) {
  QImage blueBackground(1920, 1080, QImage::Format_RGB32);
  blueBackground.fill(Qt::blue);
  ASSERT_TRUE(blueBackground.save(QString::fromStdString((dir_.path() / "blue.png").string())));
  picture("magenta.png", Qt::magenta);
  ElementSlide red("10", dir_.path(), "red");
  red.effects.push_back(colourEffect("FF0000"));
  red.out = testing::transition(animationType::fade, 0.4f);
  auto withPicture = [&](const std::string& id) {
    auto s = std::make_unique<ElementSlide>("10", dir_.path(), id);
    EffectType background("image");
    background.media_file = "blue.png";
    background.style = EffectType::ImageStyle::cover;
    s->effects.push_back(background);
    auto corner = element(id + "-corner", ComponentType::image, 0, 0, 0.1f, 0.1f);
    corner->data->setMediaFile("magenta.png");
    s->add(corner);
    s->in = testing::transition(animationType::fade, 0.4f);
    return s;
  };
  auto blue = withPicture("blue");
  SlideState layer(Timeline::main);
  layer.setElement(&red, false, *control_);
  ViewWindow window("PlayerTimeline.qml", {{"slideState", QVariant::fromValue<QObject*>(&layer)}});
  QObject* timeline = window.view().rootObject();
  ASSERT_NE(timeline, nullptr);
  auto staged = [&] { return qvariant_cast<QQuickItem*>(timeline->property("staged")); };
  auto current = [&] { return qvariant_cast<QQuickItem*>(timeline->property("current")); };
  auto allRed = [&](const QImage& shot) {
    for (const QPoint at :
         {QPoint(kWidth / 2, kHeight / 2), QPoint(0, 0), QPoint(2, 2), QPoint(kWidth - 3, kHeight - 3)})
      if (!closeTo(shot.pixelColor(at), Qt::red, 3)) return false;
    return true;
  };
  ASSERT_TRUE(allRed(window.frame()));

  layer.prepare(blue.get(), *control_);
  ASSERT_NE(layer.prepared(), nullptr);
  // Built between frames and its pictures decoded (bounded at 20 s); meanwhile only red shows.
  QElapsedTimer waited;
  waited.start();
  int pictures = 0;
  while (waited.elapsed() < 20000) {
    const QImage shot = window.step();
    ASSERT_TRUE(allRed(shot)) << "the prepared slide showed: " << text(shot.pixelColor(0, 0));
    if (QQuickItem* s = staged()) {
      pictures = 0;
      std::function<void(QQuickItem*)> count = [&](QQuickItem* item) {
        if (item->inherits("QQuickImage") && item->property("status").toInt() == 1) ++pictures;
        for (QQuickItem* child : item->childItems()) count(child);
      };
      count(s);
      if (pictures == 2) break;
    }
  }
  QPointer<QQuickItem> built = staged();
  ASSERT_FALSE(built.isNull()) << "the prepared slide was not built";
  EXPECT_EQ(pictures, 2) << "its background and its picture are not both decoded";
  EXPECT_EQ(qvariant_cast<QObject*>(built->property("model")), layer.prepared());
  EXPECT_FALSE(layer.prepared()->isShown());
  // Its picture component is drawn where the slide waits, so that the picture reaches the
  // graphics memory before the change, but it is not on screen for the viewer.
  std::function<QQuickItem*(QQuickItem*)> componentView = [&](QQuickItem* item) -> QQuickItem* {
    if (item->property("drawnAhead").isValid()) return item;
    for (QQuickItem* child : item->childItems())
      if (QQuickItem* found = componentView(child)) return found;
    return nullptr;
  };
  QPointer<QQuickItem> corner = componentView(built);
  ASSERT_FALSE(corner.isNull());
  EXPECT_TRUE(corner->property("drawnAhead").toBool());
  EXPECT_TRUE(corner->isVisible());
  EXPECT_GT(corner->opacity(), 0.99);
  EXPECT_FALSE(corner->property("seen").toBool());

  SlideViewModel* prepared = layer.prepared();
  layer.setElement(blue.get(), false, *control_);
  EXPECT_EQ(layer.model(), prepared);
  EXPECT_EQ(current(), built.data());
  EXPECT_EQ(staged(), nullptr);
  EXPECT_TRUE(prepared->isShown());
  bool arrived = false;
  for (int f = 0; f < 60 && !arrived; ++f) {
    const QImage shot = window.step();
    const QColor p = shot.pixelColor(kWidth / 2, kHeight / 2);
    EXPECT_GE(p.red() + p.blue(), 230) << "frame " << f << ": " << text(p);
    arrived = closeTo(p, Qt::blue, 3);
  }
  EXPECT_TRUE(arrived);
  EXPECT_TRUE(closeTo(window.frame().pixelColor(2, 2), Qt::magenta));
  ASSERT_FALSE(corner.isNull());
  EXPECT_FALSE(corner->property("drawnAhead").toBool());
  EXPECT_TRUE(corner->property("seen").toBool());

  // A prepared slide that another change passes over goes unused.
  auto other = withPicture("other");
  layer.prepare(other.get(), *control_);
  QPointer<SlideViewModel> unused = layer.prepared();
  for (int f = 0; f < 10; ++f) window.step();
  layer.setElement(&red, false, *control_);
  EXPECT_TRUE(unused.isNull());
  EXPECT_EQ(layer.prepared(), nullptr);
  for (int f = 0; f < 60; ++f) window.step();
  EXPECT_EQ(staged(), nullptr);
  EXPECT_TRUE(allRed(window.frame()));

  // Without preparation: red stays whole until the picture background is decoded, then the
  // slide fades in over it; no frame in between is black.
  auto again = withPicture("again");
  layer.setElement(again.get(), false, *control_);
  arrived = false;
  for (int f = 0; f < 600 && !arrived; ++f) {
    const QImage shot = window.step();
    const QColor p = shot.pixelColor(kWidth / 2, kHeight / 2);
    EXPECT_GE(p.red() + p.blue(), 230) << "frame " << f << ": " << text(p);
    arrived = closeTo(p, Qt::blue, 3);
  }
  EXPECT_TRUE(arrived);
}

// A component comes in with its own transition: moved in from the slide's right edge.
TEST_F(SlideViewTest, ComponentMovesInWithItsTransition) {
  picture("red.png", Qt::red);
  ElementSlide slide("10", dir_.path(), "s");
  slide.effects.push_back(colourEffect("000000"));
  auto c = element("mover", ComponentType::image, 0.0f, 0.25f, 0.25f, 0.5f);  // x 0..100, y 50..150
  c->data->setMediaFile("red.png");
  c->editTransition().in = testing::transition(animationType::movein, 0.4f);
  slide.add(c);
  SlideViewModel model(&slide, Timeline::main, *control_);
  ViewWindow window("PlayerSlide.qml", {{"model", QVariant::fromValue<QObject*>(&model)}});
  timers_.runDue();
  window.waitForPictures();
  QImage shot = window.step();
  EXPECT_FALSE(closeTo(shot.pixelColor(50, 100), Qt::red)) << "already in place";
  bool passedTheMiddle = false;
  for (int f = 0; f < 40; ++f) {
    shot = window.step();
    const QColor middle = shot.pixelColor(kWidth / 2, 100);
    passedTheMiddle = passedTheMiddle || middle.red() > 64;
  }
  EXPECT_TRUE(passedTheMiddle);  // on its way from the right edge
  EXPECT_TRUE(closeTo(shot.pixelColor(50, 100), Qt::red)) << text(shot.pixelColor(50, 100));
  EXPECT_TRUE(closeTo(shot.pixelColor(150, 100), Qt::black)) << text(shot.pixelColor(150, 100));
}

// A component wiped in: revealed from its left edge, the rest of its frame still empty.
TEST_F(SlideViewTest, ComponentWipesInWithItsTransition) {
  picture("red.png", Qt::red);
  ElementSlide slide("10", dir_.path(), "s");
  slide.effects.push_back(colourEffect("000000"));
  auto c = element("wiper", ComponentType::image, 0.0f, 0.25f, 0.25f, 0.5f);  // x 0..100, y 50..150
  c->data->setMediaFile("red.png");
  c->editTransition().in = testing::transition(animationType::wipe, 0.4f);
  slide.add(c);
  SlideViewModel model(&slide, Timeline::main, *control_);
  ViewWindow window("PlayerSlide.qml", {{"model", QVariant::fromValue<QObject*>(&model)}});
  timers_.runDue();
  window.waitForPictures();
  QImage shot = window.step();
  EXPECT_FALSE(closeTo(shot.pixelColor(90, 100), Qt::red)) << "already revealed";
  bool partWay = false;  // the left side shown, the right side not yet
  for (int f = 0; f < 40; ++f) {
    shot = window.step();
    partWay = partWay || (closeTo(shot.pixelColor(10, 100), Qt::red) && closeTo(shot.pixelColor(90, 100), Qt::black));
  }
  EXPECT_TRUE(partWay);
  EXPECT_TRUE(closeTo(shot.pixelColor(90, 100), Qt::red)) << text(shot.pixelColor(90, 100));
  EXPECT_TRUE(closeTo(shot.pixelColor(120, 100), Qt::black)) << text(shot.pixelColor(120, 100));
}

// A container shows what another player handed to it: 0.3 s after the hand-over the picture fades
// in over its frame over 1 s on the ease-out curve (0, 0, 0.58, 1), and when it is cleared it
// fades out over 0.2 s at an even pace, the container drawn again beneath.
TEST_F(SlideViewTest, AContainerFadesAHandOverInAndOut) {
  picture("red.png", Qt::red);
  settings::flingoContainerDuration.set(5.0f);
  ElementSlide slide("10", dir_.path(), "s");
  slide.effects.push_back(colourEffect("000000"));
  auto box = element("box", ComponentType::shape, 0.25f, 0.25f, 0.5f, 0.5f);  // x 100..300, y 50..150
  box->setEffects({colourEffect("00FF00")});
  slide.add(box);
  SlideViewModel model(&slide, Timeline::main, *control_);
  ViewWindow window("PlayerSlide.qml", {{"model", QVariant::fromValue<QObject*>(&model)}});
  timers_.runDue();
  auto* container = dynamic_cast<ComponentViewModel*>(model.componentModels().at(0));
  ASSERT_NE(container, nullptr);
  QImage shot;
  for (int f = 0; f < 30; ++f) shot = window.step();
  ASSERT_TRUE(closeTo(shot.pixelColor(200, 100), Qt::green)) << text(shot.pixelColor(200, 100));

  auto handed = element("FLINGO-A", ComponentType::image, 0, 0, 1, 1);
  handed->data->setMediaFile("red.png");
  ContentRef ref;
  ref.id = ref.name = "FLINGO-A";
  ref.kind = "image";
  std::shared_ptr<ComponentViewModel> picture = factory_.make(handed, ref, *control_, &slide);
  picture->play();
  container->handOver().showFlingo(picture);
  timers_.advance(std::chrono::milliseconds(299));
  shot = window.step();
  EXPECT_TRUE(closeTo(shot.pixelColor(200, 100), Qt::green)) << "shown before its 0.3 s";
  timers_.advance(std::chrono::milliseconds(1));
  window.waitForPictures();
  // The share of the picture in the container's middle, read from the red that it brings.
  auto shown = [&] { return window.step().pixelColor(200, 100).redF(); };
  const double first = shown();
  EXPECT_LT(first, 0.1);
  double half = 0;
  for (int f = 2; f <= 31; ++f) half = shown();  // 0.5 s in
  EXPECT_GT(half, 0.6) << "the ease-out curve is 0.68 halfway, an even fade 0.5";
  EXPECT_LT(half, 0.77) << "the ease-out curve is 0.68 halfway, a cubic one 0.88";
  double whole = 0;
  for (int f = 32; f <= 66; ++f) whole = shown();
  EXPECT_GT(whole, 0.98);
  shot = window.frame();
  EXPECT_TRUE(closeTo(shot.pixelColor(105, 55), Qt::red)) << "the picture fills the container";
  EXPECT_TRUE(closeTo(shot.pixelColor(95, 45), Qt::black)) << "and stays within it";

  // flingoContainerDuration later it leaves; the old picture is drawn while it fades.
  timers_.advance(std::chrono::milliseconds(4999));
  EXPECT_GT(shown(), 0.98);
  timers_.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(container->handOver().flingoViewModel(), nullptr);
  picture.reset();
  timers_.runDue();
  double leaving = 0;
  for (int f = 1; f <= 7; ++f) leaving = shown();  // 0.1 s of 0.2 s out
  EXPECT_GT(leaving, 0.35) << "gone at once, not faded out";
  EXPECT_LT(leaving, 0.65);
  for (int f = 8; f <= 20; ++f) shot = window.step();
  EXPECT_TRUE(closeTo(shot.pixelColor(200, 100), Qt::green)) << text(shot.pixelColor(200, 100));
  std::weak_ptr<ComponentViewModel> gone;
  {
    std::shared_ptr<ComponentViewModel> again = factory_.make(handed, ref, *control_, &slide);
    gone = again;
    container->handOver().showFlingo(std::move(again));
  }
  timers_.advance(std::chrono::milliseconds(300));
  container->handOver().clearFlingoData();
  EXPECT_FALSE(gone.expired()) << "kept while it fades out";
  timers_.advance(std::chrono::milliseconds(250));
  EXPECT_TRUE(gone.expired()) << "released once it faded out";
}

// Changes faster than the transitions: each change drops the slide still leaving from the one
// before (its model is gone by then), and the layer ends on the last slide.
TEST_F(SlideViewTest, ChangesFasterThanTheirTransitions) {
  picture("red.png", Qt::red);
  std::vector<std::unique_ptr<ElementSlide>> slides;
  for (const char* colour : {"FF0000", "00FF00", "0000FF", "FFFF00"}) {
    auto slide = std::make_unique<ElementSlide>("10", dir_.path(), colour);
    slide->effects.push_back(colourEffect(colour));
    slide->in = slide->out = testing::transition(animationType::movein, 0.5f);
    auto image = element(std::string("img-") + colour, ComponentType::image, 0.4f, 0.4f, 0.2f, 0.2f);
    image->data->setMediaFile("red.png");
    slide->add(image);
    slides.push_back(std::move(slide));
  }
  SlideState layer(Timeline::main);
  layer.setElement(slides[0].get(), false, *control_);
  ViewWindow window("PlayerTimeline.qml", {{"slideState", QVariant::fromValue<QObject*>(&layer)}});
  window.frame();
  for (std::size_t i = 1; i < slides.size(); ++i) {
    layer.setElement(slides[i].get(), false, *control_);
    for (int f = 0; f < 3; ++f) window.step();
  }
  window.waitForPictures();
  QImage shot;
  for (int f = 0; f < 60; ++f) shot = window.step();
  EXPECT_TRUE(closeTo(shot.pixelColor(5, 5), Qt::yellow)) << text(shot.pixelColor(5, 5));
  EXPECT_TRUE(closeTo(shot.pixelColor(kWidth / 2, kHeight / 2), Qt::red)) << text(shot.pixelColor(200, 100));
}

// Views report their frames, in the coordinates of a common ancestor, through the layer that
// reports a frame: the first one wins, its moves follow, and once it is hidden the next one shows;
// with no report the value is the zero rectangle.
TEST(FrameReportingBackground, TheFirstReportWins) {
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(&engine);
  component.setData(R"(
import QtQuick
import Oblanto.ComponentModels
import Oblanto.Components
Item {
    id: root
    width: 400; height: 200
    property FrameReport report: FrameReport {}
    property FrameReport unused: FrameReport {}
    Item {
        id: area
        x: 5; y: 5; width: 390; height: 190
        Item {
            objectName: "first"
            x: 10; y: 20; width: 30; height: 40
            FrameReportingBackground { space: area; report: root.report }
        }
        Item {
            objectName: "second"
            x: 100; y: 50; width: 60; height: 70
            FrameReportingBackground { space: area; report: root.report }
        }
    }
})",
                    QUrl(QStringLiteral("qrc:/frame_report_test.qml")));
  std::unique_ptr<QObject> root(component.create());
  ASSERT_NE(root, nullptr) << component.errorString().toStdString();
  auto* report = root->property("report").value<FrameReport*>();
  auto* unused = root->property("unused").value<FrameReport*>();
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(unused->value(), QRectF());
  EXPECT_EQ(report->value(), QRectF(10, 20, 30, 40));
  auto* first = root->findChild<QQuickItem*>("first");
  first->setX(15);
  first->setWidth(35);
  EXPECT_EQ(report->value(), QRectF(15, 20, 35, 40));
  first->setVisible(false);
  EXPECT_EQ(report->value(), QRectF(100, 50, 60, 70));
  delete root->findChild<QQuickItem*>("second");
  EXPECT_EQ(report->value(), QRectF());
}

}  // namespace
}  // namespace oblanto
