// The clock views drawn by the scene graph on a private X server, with the time set by hand, checked
// at the pixels that matter.
#include <gtest/gtest.h>

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <chrono>
#include <cmath>
#include <numbers>

#include "factory/default_component_factory.h"
#include "playback/play_control.h"
#include "playback/schedule_test_support.h"
#include "support/content_elements.h"
#include "support/temp_dir.h"
#include "widgets/clock/clock_widget_view_model.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;

// The side of the square frame that draw() uses by default. The gradient formula in the hand test
// has half of it, 200, written out, so change both together.
constexpr int kSide = 400;
const QColor kBackground(0x00, 0xC0, 0x00);  // the slide behind the component

const TimeZone& utc() {
  static const TimeZone zone = TimeZone::utc();
  return zone;
}

class ClockView : public ::testing::Test {
 protected:
  // The environment holds plain pointers to timers_ and factory_, and its callbacks read zone_ and
  // dir_ through this at the time of the call. Those members are therefore declared before
  // control_ and outlive it. A test may change zone_ later and the controller sees the new value.
  ClockView() : home_("OBLANTO_HOME", dir_.path().string()), timers_(testing::localTime("2026-03-05 15:30:00", utc())) {
    PlaybackEnvironment env;
    env.timers = &timers_;
    env.factory = &factory_;
    env.timeZone = [this] { return zone_; };
    env.contentDirectory = [this] { return dir_.path(); };
    control_ = std::make_unique<PlayControl>(env);
  }
  // The item goes before the window whose content item is its visual parent, and both go before
  // the engine and the models they were made with.
  ~ClockView() override {
    item_.reset();
    window_.reset();
  }

  // models_ keeps each model until the fixture ends, because draw() hands the view only a plain
  // pointer, and the view lives on until the next draw() or the end of the test.
  std::shared_ptr<ClockWidgetViewModel> clock(int style) {
    auto c = testing::element("clock", ComponentType::clock);
    MetaType m;
    m.name = "style";
    m.value = std::to_string(style);
    c->editMetadata().push_back(m);
    models_.push_back(std::make_shared<ClockWidgetViewModel>(c, testing::refOf(*c), *control_));
    return models_.back();
  }

  // Replaces the current view and window by new ones and returns the first picture. The model is
  // passed as an initial property, so it is already there when the bindings are first evaluated.
  // If the file does not load, the test is marked as failed and the image returned is null.
  QImage draw(QObject& model, int w = kSide, int h = kSide, const char* file = "clock/ClockWidgetComponentView.qml",
              const char* property = "model") {
    item_.reset();
    window_ = std::make_unique<QQuickWindow>();
    window_->setColor(kBackground);
    window_->resize(w, h);
    // The views import the framework's module from the program's resources.
    engine_.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine_, QUrl::fromLocalFile(QStringLiteral(OBLANTO_SOURCE_DIR "/qml/widgets/") +
                                                          QLatin1String(file)));
    EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
    auto* object = component.createWithInitialProperties({{QLatin1String(property), QVariant::fromValue(&model)}});
    item_.reset(qobject_cast<QQuickItem*>(object));
    EXPECT_NE(item_, nullptr);
    if (!item_) return {};
    // This sets the visual parent only; item_ still owns the item and has to delete it.
    item_->setParentItem(window_->contentItem());
    item_->setSize(QSizeF(w, h));
    window_->show();
    return grab();
  }
  // Waits up to ten seconds for the window to be exposed, then handles waiting events once more so
  // that changes in the model reach the scene before the picture. scale_ is set anew here, so at()
  // is valid only for a picture from the current window. With two pixels to a point, (200, 100)
  // reads pixel (400, 200).
  QImage grab() {
    QElapsedTimer waited;
    waited.start();
    while (!window_->isExposed() && waited.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    QImage shot = window_->grabWindow();
    scale_ = shot.width() / double(window_->width());
    return shot;
  }
  // The pixel at (x, y) of the window, in its own points.
  QColor at(const QImage& shot, double x, double y) const {
    return shot.pixelColor(int(std::lround(x * scale_)), int(std::lround(y * scale_)));
  }
  // The point r from the centre in the direction of a clock angle (degrees clockwise from 12).
  static QPointF polar(double angle, double r, QPointF centre = QPointF(kSide / 2.0, kSide / 2.0)) {
    // Angle 0 points up and y grows downwards, hence the minus before the cosine. With the default
    // centre, polar(90, 70) is (270, 200).
    const double a = angle * std::numbers::pi / 180.0;
    return centre + QPointF(std::sin(a) * r, -std::cos(a) * r);
  }
  // Looks the item up by its object name. A missing and an invisible item both give an empty
  // rectangle, so callers test isEmpty() to learn whether something is shown.
  QRectF rectOf(const char* name) {
    auto* found = item_->findChild<QQuickItem*>(QLatin1String(name));
    if (found == nullptr || !found->isVisible()) return {};
    return found->mapRectToScene(QRectF(0, 0, found->width(), found->height()));
  }
  // Samples one pixel per point, so the count hardly depends on the screen's scale. The area is
  // cut to the window first, which keeps the reads inside the picture.
  int countNear(const QImage& shot, QRectF area, QColor want, int tolerance = 60) const {
    area &= QRectF(0, 0, window_->width(), window_->height());
    int n = 0;
    for (int y = int(area.top()); y < int(area.bottom()); ++y)
      for (int x = int(area.left()); x < int(area.right()); ++x)
        if (near(at(shot, x, y), want, tolerance)) ++n;
    return n;
  }
  int lineCount(const char* name) {
    auto* found = item_->findChild<QQuickItem*>(QLatin1String(name));
    return found != nullptr ? found->property("lineCount").toInt() : 0;
  }
  static bool near(QColor c, QColor want, int tolerance = 45) {
    return std::abs(c.red() - want.red()) < tolerance && std::abs(c.green() - want.green()) < tolerance &&
           std::abs(c.blue() - want.blue()) < tolerance;
  }
  static std::string name(QColor c) { return c.name().toStdString(); }

  testing::TempDir dir_;
  testing::ScopedEnv home_;
  TimeZone zone_ = utc();
  ManualPlaybackTimers timers_;
  DefaultComponentFactory factory_;
  std::unique_ptr<PlayControl> control_;
  std::vector<std::shared_ptr<ClockWidgetViewModel>> models_;  // outlive the views
  QQmlEngine engine_;
  std::unique_ptr<QQuickWindow> window_;
  std::unique_ptr<QQuickItem> item_;
  double scale_ = 1;
};

TEST_F(ClockView, EachAnalogueStyleShowsItsHandsOverItsFace) {
  struct Style {
    int style;
    QColor hands, second;
    std::optional<QColor> face;  // none: the gradient of style 1
  };
  const QColor white(255, 255, 255), black(0, 0, 0), orange(255, 165, 0), red(255, 0, 0), grey(128, 128, 128);
  const Style styles[] = {{1, white, orange, std::nullopt},
                          {2, black, red, white},
                          {3, white, grey, red},
                          {8, black, red, kBackground},
                          {9, white, red, kBackground}};
  const double d = kSide;
  struct Hand {
    const char* name;
    double length, thickness;
    bool second;
  };
  const Hand hands[] = {{"minute", d / 2.7, d / 60, false}, {"hour", d * 0.25, d / 60, false}, {"second", d / 2.5, d / 120, true}};
  for (const char* when : {"2026-03-05 15:30:00", "2026-03-05 09:30:45"}) {
    // Setting the clock fires no timer. The models made below read the new time when they are
    // built.
    timers_.manualClock().set(testing::localTime(when, utc()));
    for (const auto& s : styles) {
      auto m = clock(s.style);
      const QImage shot = draw(*m);
      ASSERT_FALSE(shot.isNull());
      const double angles[] = {m->minuteAngle(), m->hourAngle(), m->secondAngle()};
      for (int i = 0; i < 3; ++i) {
        const Hand& h = hands[i];
        const std::string where = std::string(when) + " style " + std::to_string(s.style) + " " + h.name;
        // Just over half way along the hand, clear of the cap and the dial marks. For the minute
        // hand r is 400 / 2.7 * 0.55 = 81.5, and 5 points beyond its edge means about 5.9 degrees
        // to either side.
        const double r = h.length * 0.55;
        const QColor on = at(shot, polar(angles[i], r).x(), polar(angles[i], r).y());
        EXPECT_TRUE(near(on, h.second ? s.second : s.hands)) << where << " on the hand: " << name(on);
        // Beside the hand, on either side, the face (or what lies behind it).
        const double aside = (h.thickness / 2 + 5) / r * 180 / std::numbers::pi;
        for (double side : {-aside, aside}) {
          const QPointF p = polar(angles[i] + side, r);
          const QColor off = at(shot, p.x(), p.y());
          // Style 1 fades from full blue at the centre to black at the rim. Beside the second
          // hand, 88 points out, the blue is 255 * (1 - 88 / 200) = 142.
          QColor face = s.face.value_or(QColor(0, 0, int(255 * (1 - std::hypot(p.x() - 200, p.y() - 200) / 200))));
          EXPECT_TRUE(near(off, face)) << where << " beside the hand: " << name(off) << " not " << name(face);
        }
      }
      // Outside the circle of a square frame every style shows the slide.
      const QColor corner = at(shot, 8, 8);
      EXPECT_TRUE(near(corner, kBackground)) << "style " << s.style << " corner " << name(corner);
    }
  }
}

TEST_F(ClockView, TheFaceIsTheCircleOfTheShorterSide) {
  timers_.manualClock().set(testing::localTime("2026-03-05 15:00:10", utc()));  // the second hand off 12
  auto m = clock(2);
  const QImage shot = draw(*m, 400, 200);
  // d = 200 about (200, 100): the hour hand points right, 50 long; the face ends at x = 100 and 300.
  EXPECT_TRUE(near(at(shot, 230, 100), Qt::black)) << name(at(shot, 230, 100));
  EXPECT_TRUE(near(at(shot, 200, 70), Qt::black));  // the minute hand, straight up
  // This point is 80 from the centre. The longest marks of style 2 are 0.08 * 200 = 16 long and
  // end at 84, so it is plain face.
  EXPECT_TRUE(near(at(shot, 120, 100), Qt::white));
  EXPECT_TRUE(near(at(shot, 80, 100), kBackground));
  EXPECT_TRUE(near(at(shot, 320, 100), kBackground));
  // Style 1 paints a capsule of the whole frame, black beyond the circle.
  auto one = clock(1);
  const QImage wide = draw(*one, 600, 300);
  // The circle of a 600 x 300 frame spans x = 150 to 450. Both points lie outside it but inside
  // the capsule.
  EXPECT_TRUE(near(at(wide, 100, 150), Qt::black)) << name(at(wide, 100, 150));
  EXPECT_TRUE(near(at(wide, 500, 150), Qt::black));
  EXPECT_TRUE(near(at(wide, 4, 4), kBackground)) << name(at(wide, 4, 4));
  EXPECT_TRUE(near(at(wide, 300, 150 - 146.25), Qt::white)) << name(at(wide, 300, 3.75));  // the quarter dot at 12
}

// The hour hand must go from just short of 2 straight to 3. Both points are 70 out, on the 100
// long hour hand and well inside the dial marks, so each is either hand or plain face.
TEST_F(ClockView, TheHourHandJumpsAnHourAtTheDaylightSavingChange) {
  zone_ = testing::berlin();
  timers_.manualClock().set(testing::localTime("2026-03-29 01:59:59"));
  auto m = clock(2);
  QImage shot = draw(*m);
  const QPointF before = polar(60, 70), after = polar(90, 70);
  EXPECT_TRUE(near(at(shot, before.x(), before.y()), Qt::black));
  EXPECT_TRUE(near(at(shot, after.x(), after.y()), Qt::white));
  timers_.advance(1s);
  EXPECT_EQ(m->localTime().hour, 3);
  // The same view is grabbed again without draw(), so the hand can have moved only because the
  // view followed its model.
  shot = grab();
  EXPECT_TRUE(near(at(shot, before.x(), before.y()), Qt::white)) << name(at(shot, before.x(), before.y()));
  EXPECT_TRUE(near(at(shot, after.x(), after.y()), Qt::black)) << name(at(shot, after.x(), after.y()));
}

TEST_F(ClockView, TheSecondHandJumpsWithEachTick) {
  auto m = clock(2);
  QImage shot = draw(*m);
  const QPointF up = polar(0, 100), next = polar(6, 100);
  EXPECT_TRUE(near(at(shot, up.x(), up.y()), Qt::red));
  timers_.advance(1s);
  shot = grab();
  EXPECT_TRUE(near(at(shot, next.x(), next.y()), Qt::red));
  // At 100 points out one second is about 10.5 points of arc, far more than the hand's thickness
  // of 3.3, so the old place must be clear again.
  EXPECT_FALSE(near(at(shot, up.x(), up.y()), Qt::red));
}

TEST_F(ClockView, DigitalStylesShowTimeAndDateInTheirColour) {
  const QColor blue(0, 0, 255);
  for (int style : {4, 5, 6, 7}) {
    auto m = clock(style);
    QImage shot = draw(*m, 400, 200);
    window_->setColor(blue);
    shot = grab();
    const QColor text = style >= 6 ? QColor(Qt::black) : QColor(Qt::white);
    const QRectF time = rectOf("timeText");
    ASSERT_FALSE(time.isEmpty()) << style;
    EXPECT_GT(countNear(shot, time, text), 100) << "style " << style << " time band";
    const QRectF date = rectOf("dateText");
    const bool withDate = style == 5 || style == 7;
    EXPECT_EQ(!date.isEmpty(), withDate) << style;
    // Above the time: the date, or nothing at all.
    const QRectF above(0, 0, 400, time.top());
    // The whole band above the time is counted, not just the date item, so that text from any
    // other item would show up as well.
    const int datePixels = countNear(shot, above, text);
    if (withDate) {
      EXPECT_GT(datePixels, 100) << "style " << style << " date band";
      EXPECT_LE(date.bottom(), time.top());
    } else {
      EXPECT_EQ(datePixels, 0) << "style " << style << " date band";
    }
    // One line each, never wrapped.
    EXPECT_EQ(lineCount("timeText"), 1) << style;
    if (withDate) {
      EXPECT_EQ(lineCount("dateText"), 1) << style;
    }
  }
}

TEST_F(ClockView, DegenerateFramesDrawWithoutTrouble) {
  for (int style : {1, 3, 5}) {
    auto m = clock(style);
    for (const auto& [w, h] : {std::pair{1, 1000}, std::pair{1000, 1}, std::pair{1, 1}}) {
      const QImage shot = draw(*m, w, h);
      EXPECT_FALSE(shot.isNull()) << style;
    }
    // A frame of nothing: the item gets no size at all.
    draw(*m, 10, 10);
    // The window stays at 10 x 10 and only the item shrinks. The tick that follows makes the view
    // take a new time while its size is 0.
    item_->setSize(QSizeF(0, 0));
    grab();
    timers_.advance(1s);
    grab();
  }
}

TEST_F(ClockView, TheDateAndTimeLineSitsTopRightInItsColours) {
  timers_.manualClock().set(testing::localTime("2026-03-05 09:05:00", utc()));
  auto ticker = clock(1);
  ticker->stop(0.0);
  const QImage shot = draw(*ticker, 1024, 576, "ticker/DateAndTime.qml", "component");
  const QRectF date = rectOf("dateText");
  const QRectF time = rectOf("timeText");
  ASSERT_FALSE(date.isEmpty());
  ASSERT_FALSE(time.isEmpty());
  EXPECT_NEAR((date.left() + time.right()) / 2, 850, 1.0);
  EXPECT_NEAR(date.center().y(), 45, 1.0);
  EXPECT_NEAR(time.left() - date.right(), 1024 * 10 / 576.0, 0.5);
  EXPECT_GT(countNear(shot, date, QColor(0x7c, 0xc3, 0xe8)), 20);
  EXPECT_GT(countNear(shot, time, QColor(0xdf, 0xe5, 0xea)), 20);
  // The default tolerance of 60 would be too wide here. A pixel three quarters covered by the
  // time's colour over the green slide is about (167, 220, 176), within 57 of the date's colour
  // (124, 195, 232) in each channel.
  EXPECT_EQ(countNear(shot, time, QColor(0x7c, 0xc3, 0xe8), 20), 0);
  EXPECT_EQ(countNear(shot, date, QColor(0xdf, 0xe5, 0xea), 20), 0);
}

}  // namespace
}  // namespace oblanto
