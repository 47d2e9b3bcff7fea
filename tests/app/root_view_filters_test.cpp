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
