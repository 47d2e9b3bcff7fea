#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickView>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "app/player_display.h"
#include "base/settings/settings.h"
#include "playback/player_notification.h"
#include "support/component_fixture.h"
#include "support/event_loop_wait.h"

namespace oblanto {
namespace {

// The root view on a private X server, its content a red half beside a blue half, drawn through
// the colour filters the settings ask for.
class RootViewFilters : public testing::ComponentFixture {
 protected:
  RootViewFilters() {
    view_.setColor(Qt::black);  // as the player's window, which is black behind the root view
    view_.engine()->addImportPath(QStringLiteral("qrc:/"));
    view_.setResizeMode(QQuickView::SizeRootObjectToView);
    view_.setInitialProperties({{"display", QVariant::fromValue<QObject*>(&display_)},
                                {"playback", QVariant::fromValue<QObject*>(&control_->current())}});
    view_.setSource(QUrl(QStringLiteral("qrc:/Oblanto/App/Player.qml")));
    for (const auto& e : view_.errors()) ADD_FAILURE() << e.toString().toStdString();
    view_.setGeometry(0, 0, 480, 270);
    view_.show();
    QQmlComponent halves(view_.engine());
    halves.setData("import QtQuick\nRow { anchors.fill: parent\n"
                   "Rectangle { width: parent.width / 2; height: parent.height; color: \"#c03030\" }\n"
                   "Rectangle { width: parent.width / 2; height: parent.height; color: \"#3040c0\" } }",
                   QUrl());
    content_ = find("playerContent");
    if (content_ != nullptr) {
      picture_.reset(qobject_cast<QQuickItem*>(halves.create(view_.rootContext())));
      if (picture_) picture_->setParentItem(content_);
    }
  }

  QQuickItem* find(const char* name) const {
    return view_.rootObject() ? view_.rootObject()->findChild<QQuickItem*>(name) : nullptr;
  }
  QQuickItem* filters() const {
    QQuickItem* loader = find("colourFilters");
    return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
  }

  PlayerDisplay display_;
  QQuickView view_;
  QQuickItem* content_ = nullptr;
  std::unique_ptr<QQuickItem> picture_;
};

// The mean of the channels over every 4th point, and the largest spread between a point's
// channels.
struct Look {
  double lightness = 0;
  int colourSpread = 0;
};
Look lookOf(const QImage& image) {
  Look look;
  long sum = 0, points = 0;
  for (int y = 0; y < image.height(); y += 4) {
    for (int x = 0; x < image.width(); x += 4) {
      const QColor c(image.pixel(x, y));
      sum += c.red() + c.green() + c.blue();
      points += 3;
      look.colourSpread = std::max(look.colourSpread,
                                   std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}));
    }
  }
  look.lightness = points > 0 ? static_cast<double>(sum) / static_cast<double>(points) : 0;
  return look;
}

TEST_F(RootViewFilters, TheFiltersAreMadeOnlyWhileOneIsSetAndDrawTheContentAsSet) {
  ASSERT_TRUE(testing::spinUntil([this] { return view_.isExposed(); }, 20000));
  ASSERT_NE(picture_, nullptr);
  EXPECT_EQ(filters(), nullptr);
  EXPECT_TRUE(content_->isVisible());
  const QImage plainFrame = view_.grabWindow();
  const Look plain = lookOf(plainFrame);
  ASSERT_GT(plain.colourSpread, 100);
  // A point of the red half, 3 points from the blue one.
  const QPoint nearEdge(plainFrame.width() / 2 - 3, plainFrame.height() / 2);

  struct Case {
    const char* name;
    std::function<void()> set;
    std::function<void(const Look&)> check;
  };
  const Case cases[] = {
      {"brighter", [] { settings::brightness.set(0.4); },
       [&](const Look& l) { EXPECT_GT(l.lightness, plain.lightness + 40); }},
      {"without saturation", [] { settings::saturation.set(0.0); },
       [&](const Look& l) { EXPECT_LE(l.colourSpread, 6); }},
      // The halves run into each other at their edge, and keep their colours away from it.
      {"blurred", [] { settings::blur.set(24.0); },
       [&](const Look& l) {
         EXPECT_NEAR(l.lightness, plain.lightness, 8);
         EXPECT_GT(l.colourSpread, 100);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set();
    display_.refresh();
    ASSERT_NE(filters(), nullptr);
    EXPECT_FALSE(content_->isVisible());
    QImage frame;
    // The filters take the content's picture on their first frames.
    ASSERT_TRUE(testing::spinUntil(
        [&] {
          frame = view_.grabWindow();
          return !frame.isNull() && lookOf(frame).lightness > 1;
        },
        20000));
    c.check(lookOf(frame));
    if (std::string(c.name) == "blurred") {
      EXPECT_GT(QColor(frame.pixel(nearEdge)).blue(), QColor(plainFrame.pixel(nearEdge)).blue() + 30);
    }

    // Neutral again: the filters go and the content is drawn as it is.
    settings::brightness.set(0.0);
    settings::saturation.set(1.0);
    settings::blur.set(0.0);
    display_.refresh();
    EXPECT_EQ(filters(), nullptr);
    EXPECT_TRUE(content_->isVisible());
    EXPECT_NEAR(lookOf(view_.grabWindow()).lightness, plain.lightness, 2);
  }
}

// The hue setting is in degrees: a quarter turn takes yellow to green, half a turn to blue, a
// whole turn back to yellow.
TEST_F(RootViewFilters, TheHueTurnsByTheSettingsDegrees) {
  ASSERT_TRUE(testing::spinUntil([this] { return view_.isExposed(); }, 20000));
  ASSERT_NE(picture_, nullptr);
  QQmlComponent patch(view_.engine());
  patch.setData("import QtQuick\nRectangle { anchors.fill: parent; color: \"#e0e020\" }", QUrl());
  std::unique_ptr<QQuickItem> yellow(qobject_cast<QQuickItem*>(patch.create(view_.rootContext())));
  ASSERT_NE(yellow, nullptr);
  yellow->setParentItem(content_);

  struct Case {
    double degrees;
    std::function<void(const QColor&)> check;
  };
  const Case cases[] = {
      {90, [](const QColor& c) { EXPECT_GT(c.green(), std::max(c.red(), c.blue()) + 60) << c.name().toStdString(); }},
      {180, [](const QColor& c) { EXPECT_GT(c.blue(), std::max(c.red(), c.green()) + 60) << c.name().toStdString(); }},
      {360, [](const QColor& c) { EXPECT_GT(std::min(c.red(), c.green()), c.blue() + 60) << c.name().toStdString(); }},
      {-270, [](const QColor& c) { EXPECT_GT(c.green(), std::max(c.red(), c.blue()) + 60) << c.name().toStdString(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    settings::huerotate.set(c.degrees);
    display_.refresh();
    ASSERT_NE(filters(), nullptr);
    QColor middle;
    ASSERT_TRUE(testing::spinUntil(
        [&] {
          const QImage frame = view_.grabWindow();
          if (frame.isNull()) return false;
          middle = QColor(frame.pixel(frame.width() / 2, frame.height() / 2));
          return middle.lightness() > 20;
        },
        20000));
    c.check(middle);
  }
}

// Points of the bell's gold: strong red and green, little blue.
int goldPoints(const QImage& image, const QRect& area) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c(image.pixel(x, y));
      if (c.red() > 180 && c.green() > 120 && c.blue() < 90) ++count;
    }
  }
  return count;
}

// The root view draws a notification on its panel with the bell beside the texts.
TEST_F(RootViewFilters, TheNotificationPanelShowsTheBellBesideTheTexts) {
  ASSERT_TRUE(testing::spinUntil([this] { return view_.isExposed(); }, 20000));
  ASSERT_NE(view_.rootObject(), nullptr);
  PlayerNotification notification;
  view_.rootObject()->setProperty("notification", QVariant::fromValue<QObject*>(&notification));

  notification.show("Opening hours", "We close at six today.", 60, std::nullopt);
  QQuickItem* panel = nullptr;
  QQuickItem* bell = nullptr;
  QImage frame;
  // Drawn once faded in.
  ASSERT_TRUE(testing::spinUntil(
      [&] {
        panel = view_.rootObject()->findChild<QQuickItem*>("notificationPanel");
        bell = view_.rootObject()->findChild<QQuickItem*>("notificationBell");
        if (panel == nullptr || bell == nullptr) return false;
        // The panel's layer and the overlay that fades it.
        const QQuickItem* overlay = panel->parentItem()->parentItem()->parentItem();
        frame = view_.grabWindow();
        return !frame.isNull() && overlay->opacity() >= 1;
      },
      20000));
  const QRectF bellBox = bell->mapRectToScene(QRectF(0, 0, bell->width(), bell->height()));
  const QRect box = bellBox.toAlignedRect() & frame.rect();
  // A bell, not a filled square: gold in a good part of its box, and not all of it.
  const int gold = goldPoints(frame, box);
  EXPECT_GT(gold, box.width() * box.height() / 5);
  EXPECT_LT(gold, box.width() * box.height() * 9 / 10);

  // Beside the texts, inside the panel.
  QQuickItem* headline = view_.rootObject()->findChild<QQuickItem*>("notificationHeadline");
  ASSERT_NE(headline, nullptr);
  const QRectF panelBox = panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()));
  const QRectF headlineBox = headline->mapRectToScene(QRectF(0, 0, headline->width(), headline->height()));
  EXPECT_TRUE(panelBox.contains(bellBox));
  EXPECT_LE(bellBox.right(), headlineBox.left());
  // The headline's text is whole, not pushed out by the bell.
  EXPECT_GE(headline->width(), headline->property("implicitWidth").toDouble() - 0.5);
}

}  // namespace
}  // namespace oblanto

Q_IMPORT_QML_PLUGIN(Oblanto_AppPlugin)

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  qputenv("QSG_RENDER_LOOP", "basic");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
