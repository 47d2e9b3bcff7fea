// Taps on the components of a slide of the menu demo, played by the player's program view under a
// private X server: every tap restarts the touch timeout, and the components' own taps still do
// what they do (a card of an iconview plays its slide).

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <filesystem>
#include <functional>
#include <string>

#include "base/settings/settings.h"
#include "components/component_services.h"
#include "playback/schedule_test_support.h"
#include "support/default_content_stage.h"
#include "support/temp_dir.h"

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

// Plays "Sport picks" and waits for its first card to be laid out and the slide's fade-in to end;
// nullptr when it does not come.
QQuickItem* firstCardOfSportPicks(DefaultContentStage& stage) {
  if (!waitUntil(stage, [&] { return stage.mainSlide() != "-"; })) return nullptr;
  if (!stage.control().play(stage.control().findGroup("m11"), PlaylistLevel::slide, true)) return nullptr;
  if (!waitUntil(stage, [&] { return stage.mainSlide() == "m11"; })) return nullptr;
  QQuickItem* card = nullptr;
  const bool shown = waitUntil(stage, [&] {
    QQuickItem* grid = findNamed(stage.view().contentItem(), QStringLiteral("iconView"));
    card = findNamed(grid, QStringLiteral("posterPicture"));
    return grid != nullptr && grid->isVisible() && card != nullptr && card->width() > 0;
  });
  if (!shown) return nullptr;
  stage.run(std::chrono::milliseconds(500));  // the slide's fade-in ends
  return card;
}

// "Sport picks": a title over an iconview listing the slides of the programme Match. The title
// has no listeners; the cards play their slides.
TEST(ComponentTaps, EveryTapRestartsTheTouchTimeoutAndCardsStillPlay) {
  DefaultContentStage stage(kWindow, testing::localTime("2026-12-16 10:00"), false,
                            OBLANTO_SOURCE_DIR "/examples/MenuDemo");
  ASSERT_TRUE(stage.ok());
  settings::touchTimeout.set(600);
  QQuickItem* card = firstCardOfSportPicks(stage);
  ASSERT_NE(card, nullptr);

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

// The same slide, its iconview given a touch listener: the listener's tap is seen beside the
// card's, so a tap on a card both plays its slide and runs the listener.
TEST(ComponentTaps, ATouchListenerOnAMenuLeavesItsCardsTheirTaps) {
  testing::TempDir dir;
  const std::filesystem::path content = dir / "MenuDemo";
  std::filesystem::copy(OBLANTO_SOURCE_DIR "/examples/MenuDemo", content, std::filesystem::copy_options::recursive);
  {
    QFile slide(QString::fromStdString((content / "menudemo/news/morning/slides/m11/index.xml").string()));
    ASSERT_TRUE(slide.open(QIODevice::ReadOnly));
    QString xml = QString::fromUtf8(slide.readAll());
    slide.close();
    const QString data = QStringLiteral("<data type=\"iconview\"");
    ASSERT_EQ(xml.count(data), 1);
    xml.replace(data, QStringLiteral("<eventlisteners><listener event=\"touch\" dispatch=\"parallel\">"
                                     "<source id=\"match-menu\" type=\"iconview\" name=\"match-menu\"/><actions>"
                                     "<action delay=\"0\"><target type=\"webservice\" name=\"hit\"/>"
                                     "<method type=\"request\"><params><param name=\"url\" value=\"127.0.0.1:9/\"/>"
                                     "</params></method></action></actions></listener></eventlisteners>\n      ") +
                          data);
    ASSERT_TRUE(slide.open(QIODevice::WriteOnly | QIODevice::Truncate));
    slide.write(xml.toUtf8());
  }
  DefaultContentStage stage(kWindow, testing::localTime("2026-12-16 10:00"), false, content);
  ASSERT_TRUE(stage.ok());
  int touches = 0;
  ComponentServices::of(stage.control()).runTouchActions = [&](const EventListenerItem&, PlayControl&) { ++touches; };
  QQuickItem* card = firstCardOfSportPicks(stage);
  ASSERT_NE(card, nullptr);

  QTest::mouseClick(&stage.view(), Qt::LeftButton, {}, centreOf(*card));
  EXPECT_TRUE(waitUntil(stage, [&] { return touches == 1; })) << "the listener did not run";
  EXPECT_TRUE(waitUntil(stage, [&] { return stage.mainSlide() == "g1"; })) << stage.mainSlide();
}

}  // namespace
}  // namespace oblanto
