// The weather looks drawn by the scene graph on a private X server, fed by the fake weather
// service on loopback: each look's elements draw inside their own frames, the clocks tick, the
// forecast has a row a day with its gauge, and the loading ring and the error sign show alone.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>

#include <fstream>

#include "base/settings/settings.h"
#include "platform/geocoder/offline_geocoder.h"
#include "playback/play_control.h"
#include "playback/schedule_test_support.h"
#include "support/content_elements.h"
#include "support/event_loop_wait.h"
#include "support/folder_http_server.h"
#include "support/temp_dir.h"
#include "support/turkish_locale.h"
#include "widgets/weather/weather_widget_view_model.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;
using testing::spinUntil;

constexpr int kWidth = 640, kHeight = 360;
const QColor kBackground(0x00, 0xC0, 0x00);  // the slide behind the component

void itemsNamed(QQuickItem* root, const QString& name, QList<QQuickItem*>& out) {
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == name && child->isVisible()) out.append(child);
    itemsNamed(child, name, out);
  }
}

class WeatherView : public ::testing::Test {
 protected:
  WeatherView() : home_("OBLANTO_HOME", dir_.path().string()), timers_(testing::localTime("2026-12-16 10:00:00")) {
    PlaybackEnvironment env;
    env.timers = &timers_;
    env.timeZone = [] { return testing::berlin(); };
    env.contentDirectory = [this] { return dir_.path(); };
    control_ = std::make_unique<PlayControl>(env);
    settings::weatherServiceHost.set("http://127.0.0.1:" + std::to_string(server_.port()));
    settings::weatherServiceToken.set(std::string("view-token"));
  }
  ~WeatherView() override {
    item_.reset();
    window_.reset();
  }

  void mode(const char* m) { std::ofstream(dir_.path() / "mode") << m; }

  WeatherWidgetViewModel& weather(std::initializer_list<std::pair<const char*, std::string>> entries,
                                  WeatherState until = WeatherState::loaded) {
    auto c = testing::element("weather", ComponentType::weather);
    c->editMetadata().push_back(MetaType{std::string("Berlin"), "city", std::string()});
    for (const auto& [name, value] : entries) c->editMetadata().push_back(MetaType{value, name, std::string()});
    WeatherLoadEnvironment env;
    env.geocoder = &offlineGeocoder();
    env.timeout = 2s;
    models_.push_back(std::make_shared<WeatherWidgetViewModel>(c, testing::refOf(*c), *control_, env));
    WeatherWidgetViewModel& m = *models_.back();
    if (until != WeatherState::loading) {
      EXPECT_TRUE(spinUntil([&] { return m.weatherState() == until; }, 60000));
    }
    return m;
  }

  QImage draw(WeatherWidgetViewModel& model) {
    item_.reset();
    window_ = std::make_unique<QQuickWindow>();
    window_->setColor(kBackground);
    window_->resize(kWidth, kHeight);
    // The views import the framework's module from the program's resources.
    engine_.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(
        &engine_,
        QUrl::fromLocalFile(QStringLiteral(OBLANTO_SOURCE_DIR "/qml/widgets/weather/WeatherWidgetComponentView.qml")));
    EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
    item_.reset(
        qobject_cast<QQuickItem*>(component.createWithInitialProperties({{"model", QVariant::fromValue(&model)}})));
    EXPECT_NE(item_, nullptr);
    if (!item_) return {};
    item_->setParentItem(window_->contentItem());
    item_->setSize(QSizeF(kWidth, kHeight));
    window_->show();
    return grab();
  }
  QImage grab() {
    QElapsedTimer waited;
    waited.start();
    while (!window_->isExposed() && waited.elapsed() < 10000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Pictures load asynchronously; let them arrive.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return window_->grabWindow().scaled(window_->size()).convertToFormat(QImage::Format_RGB32);
  }
  QList<QQuickItem*> named(const char* name) {
    QList<QQuickItem*> out;
    itemsNamed(window_->contentItem(), QLatin1String(name), out);
    return out;
  }
  static QRectF sceneRect(QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  }
  // The points that change when `item` is hidden, as a bounding box, and how many there are.
  std::pair<QRect, int> drawnBy(QQuickItem* item) {
    const QImage with = grab();
    item->setVisible(false);
    const QImage without = grab();
    item->setVisible(true);
    QRect box;
    int n = 0;
    for (int y = 0; y < with.height(); ++y)
      for (int x = 0; x < with.width(); ++x)
        if (with.pixel(x, y) != without.pixel(x, y)) {
          box |= QRect(x, y, 1, 1);
          ++n;
        }
    return {box, n};
  }
  static bool near(QColor c, QColor want, int tolerance = 40) {
    return std::abs(c.red() - want.red()) < tolerance && std::abs(c.green() - want.green()) < tolerance &&
           std::abs(c.blue() - want.blue()) < tolerance;
  }
  int countNear(const QImage& shot, QRectF area, QColor want, int tolerance = 40) {
    area &= QRectF(0, 0, shot.width(), shot.height());
    int n = 0;
    for (int y = int(area.top()); y < int(area.bottom()); ++y)
      for (int x = int(area.left()); x < int(area.right()); ++x)
        if (near(shot.pixelColor(x, y), want, tolerance)) ++n;
    return n;
  }
  // Every text and symbol of the look draws, placed in the frame of its element as the element
  // aligns it: at the leading or trailing edge inside the padding or centred, and centred
  // vertically. A text longer than its frame wraps and may run over it, as the frames leave it.
  void expectElementsInTheirFrames(int expectedElements) {
    int checked = 0;
    for (const char* kind : {"weatherText", "weatherSymbol"}) {
      for (QQuickItem* drawn : named(kind)) {
        QQuickItem* element = drawn->parentItem()->parentItem()->parentItem();  // content, padded, element
        const QRectF frame = sceneRect(element);
        const auto [box, n] = drawnBy(drawn);
        const QString alignment = element->property("alignment").toString();
        const double padding = element->property("padding").toDouble();
        const double size = element->property("fontSize").toDouble();
        SCOPED_TRACE(std::string(kind) + " \"" + drawn->property("text").toString().toStdString() + "\" " +
                     alignment.toStdString());
        EXPECT_GT(n, 20);
        const double slack = 0.15 * size + 3;
        // The blanks of "%3.0f" come before the first glyph.
        const QString text = drawn->property("text").toString();
        const double blanks = 0.278 * size * (text.size() - QString(text).remove(QRegularExpression("^ +")).size());
        if (alignment == QStringLiteral("leading")) {
          EXPECT_NEAR(box.left(), frame.left() + padding + blanks, slack);
        } else if (alignment == QStringLiteral("trailing")) {
          EXPECT_NEAR(box.right() + 1, frame.right() - padding, slack);
        } else {
          EXPECT_NEAR(QRectF(box).center().x(), frame.center().x(), slack);
        }
        EXPECT_NEAR(QRectF(box).center().y(), frame.center().y(), 0.2 * size + 3);
        ++checked;
      }
    }
    EXPECT_EQ(checked, expectedElements);
  }
  QStringList texts() {
    QStringList out;
    for (QQuickItem* t : named("weatherText")) out << t->property("text").toString();
    return out;
  }

  testing::TempDir dir_;
  testing::ScopedEnv home_;
  ManualPlaybackTimers timers_;
  std::unique_ptr<PlayControl> control_;
  testing::LocalHttpServer server_{
      {"-u", QStringLiteral(OBLANTO_SOURCE_DIR "/tests/widgets/weather/fake_weather_server.py"), "--token",
       "view-token", "--mode-file", QString::fromStdString((dir_.path() / "mode").string())}};
  std::vector<std::shared_ptr<WeatherWidgetViewModel>> models_;  // outlive the views
  QQmlEngine engine_;
  std::unique_ptr<QQuickWindow> window_;
  std::unique_ptr<QQuickItem> item_;
};

const QString kDegreesC = QStringLiteral(" 22\u00B0C");

TEST_F(WeatherView, Look1) {
  const QImage shot = draw(weather({{"style", "1"}}));
  ASSERT_FALSE(shot.isNull());
  // The condition's picture covers the whole frame.
  EXPECT_EQ(countNear(shot, QRectF(0, 0, kWidth, kHeight), kBackground, 10), 0);
  EXPECT_EQ(texts(), (QStringList{"Berlin", kDegreesC, "15%", " 12 km/h"}));
  expectElementsInTheirFrames(7);
}

TEST_F(WeatherView, Look2And4And5TickingClocks) {
  draw(weather({{"style", "2"}}));
  EXPECT_EQ(texts(), (QStringList{"Wednesday", "Dec 16, 2026", "Mostly Cloudy", "10:00", kDegreesC}));
  expectElementsInTheirFrames(6);

  draw(weather({{"style", "4"}}));
  EXPECT_EQ(texts(), (QStringList{"10:00:00", "Wed, Dec 16, 2026", kDegreesC, "Berlin"}));
  expectElementsInTheirFrames(5);
  timers_.advance(1100ms);
  grab();
  EXPECT_EQ(texts().value(0), QStringLiteral("10:00:01"));
  timers_.advance(60s);
  grab();
  EXPECT_EQ(texts().value(0), QStringLiteral("10:01:01"));

  draw(weather({{"style", "5"}}));
  EXPECT_EQ(texts(), (QStringList{"10:01", "Dec 16, 2026"}));
  expectElementsInTheirFrames(3);
}

// Under a Turkish locale, whose C library keeps 'I' as it is: the condition whose code starts with
// a capital I is found and says its text.
TEST_F(WeatherView, AConditionWithACapitalIUnderATurkishLocale) {
  testing::ScopedTurkishLocale turkish;
  ASSERT_TRUE(turkish.active()) << "the Turkish locale could not be made";
  mode("condition:IsolatedThunderstorms");
  draw(weather({{"style", "2"}}));
  EXPECT_EQ(texts(), (QStringList{"Wednesday", "Dec 16, 2026", "Isolated Thunderstorms", "10:00", kDegreesC}));
  expectElementsInTheirFrames(6);
}

TEST_F(WeatherView, Look3And6) {
  draw(weather({{"style", "3"}}));
  EXPECT_EQ(texts(), (QStringList{"Berlin", "Wed, Dec 16, 2026", kDegreesC, "Mostly Cloudy"}));
  expectElementsInTheirFrames(5);

  // Look 6 has no picture: the slide shows around the column, which is centred.
  const QImage shot = draw(weather({{"style", "6"}}));
  EXPECT_TRUE(near(shot.pixelColor(5, 5), kBackground, 10));
  const auto found = named("weatherTemperature");
  ASSERT_EQ(found.size(), 1);
  QQuickItem* temperature = found[0];
  EXPECT_EQ(temperature->property("text").toString(), kDegreesC);
  EXPECT_EQ(temperature->property("font").value<QFont>().family(), QStringLiteral("Comfortaa"));
  EXPECT_NEAR(temperature->property("font").value<QFont>().pixelSize(), 0.33 * kHeight, 1);
  const auto [box, n] = drawnBy(temperature);
  EXPECT_GT(n, 100);
  EXPECT_NEAR(box.center().y(), kHeight / 2.0, kHeight * 0.1);
  EXPECT_GT(countNear(shot, QRectF(box), Qt::white, 30), 50);
}

TEST_F(WeatherView, TheDailyForecast) {
  const QImage shot = draw(weather({{"forecast", "forecastDaily"}, {"style", "9"}}));
  // The diagonal from blue to cyan.
  EXPECT_TRUE(near(shot.pixelColor(1, 1), QColor(0, 0, 255), 30));
  EXPECT_TRUE(near(shot.pixelColor(kWidth - 2, kHeight - 2), QColor(0, 255, 255), 30));
  const auto days = named("forecastDay");
  ASSERT_EQ(days.size(), 5);
  QStringList labels;
  for (QQuickItem* l : named("forecastLabel")) labels << l->property("text").toString();
  EXPECT_EQ(labels, (QStringList{"Today", "Thu", "Fri", "Sat", "Sun"}));
  // Rows of r = 0.05 w below the heading.
  const double r = 0.05 * kWidth;
  for (int i = 0; i < days.size(); ++i) EXPECT_NEAR(sceneRect(days[i]).top(), r * (i + 1), 0.5);
  // Only today's row has a knob.
  EXPECT_EQ(named("gaugeKnob").size(), 1);
  // The bars stand for each day's range on the whole forecast's (-3.7 ... 15.2), in the colours
  // of their values: the snowy day's bar is cyan.
  const auto bars = named("gaugeBar");
  ASSERT_EQ(bars.size(), 5);
  const auto tracks = named("gaugeTrack");
  const double track = tracks[2]->width();
  EXPECT_NEAR(bars[2]->x(), 0, 0.5);
  EXPECT_NEAR(bars[2]->width(), (0.6 + 3.7) / (15.2 + 3.7) * track, 0.5);
  EXPECT_NEAR(bars[4]->x() + bars[4]->width(), track, 0.5);
  const QRectF snowy = sceneRect(bars[2]);
  EXPECT_GT(countNear(shot, snowy, QColor(0, 255, 255), 60), 0);
  QStringList lows;
  for (QQuickItem* l : named("gaugeMinimum")) lows << l->property("text").toString();
  EXPECT_EQ(lows, (QStringList{"3\u00B0", "1\u00B0", "-3\u00B0", "2\u00B0", "4\u00B0"}));
}

TEST_F(WeatherView, LoadingRingAndErrorSignShowAlone) {
  mode("silent");
  const QImage loading = draw(weather({}, WeatherState::loading));
  const QRectF centre(kWidth / 2.0 - 20, kHeight / 2.0 - 20, 40, 40);
  EXPECT_GT(countNear(loading, centre, QColor(0x2F, 0x8C, 0xFF)), 20);
  int outside = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (!centre.contains(x, y) && !near(loading.pixelColor(x, y), kBackground, 10)) ++outside;
  EXPECT_EQ(outside, 0);

  mode("500");
  const std::vector<std::pair<const char*, std::string>> looks{{"style", "1"}, {"forecast", "forecastDaily"}};
  for (const auto& entry : looks) {
    const QImage failed = draw(weather({entry}, WeatherState::error));
    const QRectF sign(kWidth / 2.0 - 32, kHeight / 2.0 - 32, 64, 64);
    EXPECT_GT(countNear(failed, sign, QColor(0xFF, 0x45, 0x3A)), 50);  // the red triangle
    EXPECT_GT(countNear(failed, sign, QColor(0xFF, 0xC6, 0x29)), 50);  // the sun
    int around = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (!sign.contains(x, y) && !near(failed.pixelColor(x, y), kBackground, 10)) ++around;
    EXPECT_EQ(around, 0);
  }
  // The hourly forecast has no look: the error sign too.
  mode("ok");
  const QImage hourly = draw(weather({{"forecast", "forecastHourly"}}));
  EXPECT_EQ(named("weatherError").size(), 1);
  EXPECT_GT(countNear(hourly, QRectF(kWidth / 2.0 - 32, kHeight / 2.0 - 32, 64, 64), QColor(0xFF, 0x45, 0x3A)), 50);
  // A style without a look says so.
  draw(weather({{"style", "7"}}));
  const auto notice = named("weatherNoStyle");
  ASSERT_EQ(notice.size(), 1);
  EXPECT_EQ(notice[0]->property("text").toString(), QStringLiteral("Style not available yet"));
}

}  // namespace
}  // namespace oblanto
