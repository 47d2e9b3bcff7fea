// Taps on the components of a slide of the menu demo, played by the player's program view under a
// private X server: every tap restarts the touch timeout, and the components' own taps still do
// what they do (a card of an iconview plays its slide).

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <functional>
#include <string>

#include "base/settings/settings.h"
#include "playback/schedule_test_support.h"
#include "support/default_content_stage.h"

Q_IMPORT_QML_PLUGIN(Oblanto_ComponentsPlugin)

namespace oblanto {
namespace {

using testing::DefaultContentStage;

constexpr QSize kWindow(960, 540);

// The first item below `item` (itself included) named `name`.
QQuickItem* findNamed(QQuickItem* item, const QString& name) {
  if (item == nullptr) return nullptr;
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = findNamed(child, name)) return found;
  }
  return nullptr;
}

// Bounded generously: a loaded machine draws late.
bool waitUntil(DefaultContentStage& stage, const std::function<bool()>& condition) {
  QElapsedTimer waited;
  waited.start();
  while (!condition()) {
    if (waited.elapsed() > 60000) return false;
    stage.run(std::chrono::milliseconds(20));
    stage.timers().runDue();
  }
  return true;
}

QPoint centreOf(const QQuickItem& item) {
  return item.mapToScene(QPointF(item.width() / 2, item.height() / 2)).toPoint();
}

// "Sport picks": a title over an iconview listing the slides of the programme Match. The title
// has no listeners; the cards play their slides.
TEST(ComponentTaps, EveryTapRestartsTheTouchTimeoutAndCardsStillPlay) {
  DefaultContentStage stage(kWindow, testing::localTime("2026-12-16 10:00"), false,
                            OBLANTO_SOURCE_DIR "/examples/MenuDemo");
  ASSERT_TRUE(stage.ok());
  settings::touchTimeout.set(600);
  ASSERT_TRUE(waitUntil(stage, [&] { return stage.mainSlide() != "-"; }));
  ASSERT_TRUE(stage.control().play(stage.control().findGroup("m11"), PlaylistLevel::slide, true));
  ASSERT_TRUE(waitUntil(stage, [&] { return stage.mainSlide() == "m11"; }));
  QQuickItem* card = nullptr;
  ASSERT_TRUE(waitUntil(stage, [&] {
    QQuickItem* grid = findNamed(stage.view().contentItem(), QStringLiteral("iconView"));
    card = findNamed(grid, QStringLiteral("posterPicture"));
    return grid != nullptr && grid->isVisible() && card != nullptr && card->width() > 0;
  }));
  stage.run(std::chrono::milliseconds(500));  // the slide's fade-in ends

  // A tap on the title, which has nothing else to do with it.
  stage.control().cancelTouchTimeoutTimer();
  QTest::mouseClick(&stage.view(), Qt::LeftButton, {}, QPoint(kWindow.width() / 2, kWindow.height() * 0.35));
  EXPECT_TRUE(stage.control().touchTimeoutArmed());
  EXPECT_EQ(stage.mainSlide(), "m11");

  // A tap on the first card plays the first slide of Match, and restarts the timeout too.
  stage.control().cancelTouchTimeoutTimer();
  QTest::mouseClick(&stage.view(), Qt::LeftButton, {}, centreOf(*card));
  EXPECT_TRUE(waitUntil(stage, [&] { return stage.mainSlide() == "g1"; })) << stage.mainSlide();
  EXPECT_TRUE(stage.control().touchTimeoutArmed());
}

}  // namespace
}  // namespace oblanto
