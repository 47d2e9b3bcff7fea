// The info bar drawn on a private X server over a white ground: its bars, texts, clock, download
// fill and playback badge read back as pixels and as the places of its texts.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QQuickItem>
#include <QRegularExpression>

#include <atomic>
#include <string>

#include "base/settings/settings.h"
#include "components/icon_font.h"
#include "menu/views/infobar_view_model.h"
#include "support/component_fixture.h"
#include "support/event_loop_wait.h"
#include "support/qml_view_shot.h"

namespace oblanto {
namespace {

bool near(QColor c, int r, int g, int b, int tolerance = 12) {
  return std::abs(c.red() - r) <= tolerance && std::abs(c.green() - g) <= tolerance &&
         std::abs(c.blue() - b) <= tolerance;
}

class InfobarView : public testing::ComponentFixture {
 protected:
  InfobarView() {
    loadIconFont();
    InfobarSources sources;
    sources.serialNumber = [this] {
      ++serialReads;
      return std::string("INFOBAR-TEST");
    };
    sources.computerName = [] { return std::string("Lobby"); };
    sources.ipAddress = [] { return std::string("10.1.2.3"); };
    sources.wifiRSSI = [] { return std::optional<int>(-60); };
    sources.network = [] { return InfobarNetwork::wiredEthernet; };
    model_ = std::make_unique<InfobarViewModel>(*control_, std::move(sources));
  }
  QImage show(QSize size = {1920, 1080}) {
    control_->frontStates().setInfobarVisible(true);
    QImage shot = view_.show("qml/menu/InfobarView.qml", {{"model", QVariant::fromValue<QObject*>(model_.get())}}, size,
                             Qt::white);
    EXPECT_TRUE(testing::spinUntil([this] { return model_->serialNumber() == "INFOBAR-TEST"; }, 20000));
    return view_.grab();
  }
  QQuickItem* find(const char* name) { return view_.item()->findChild<QQuickItem*>(name); }
  QString textOf(const char* name) {
    QQuickItem* item = find(name);
    return item ? item->property("text").toString() : QStringLiteral("<none>");
  }
  QRectF sceneRect(const char* name) {
    QQuickItem* item = find(name);
    return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
  }

  std::atomic<int> serialReads{0};
  std::unique_ptr<InfobarViewModel> model_;
  testing::QmlViewShot view_;
};

TEST_F(InfobarView, BarsTextsAndPlacesOnAFullHdScreen) {
  control_->frontStates().setDownloadProgress(0.42);
  const QImage shot = show();
  // Both bars on black at 0.75 (the renderer here has no backdrop for a material); white between
  // them and outside; the rounded ends leave the corners white.
  const double p = 27, s2 = 50.49;
  EXPECT_TRUE(near(shot.pixelColor(960, int(p + s2 / 2)), 64, 64, 64))
      << shot.pixelColor(960, int(p + s2 / 2)).name().toStdString();
  EXPECT_TRUE(near(shot.pixelColor(960, int(p / 2)), 255, 255, 255));
  EXPECT_TRUE(near(shot.pixelColor(960, 540), 255, 255, 255));
  EXPECT_TRUE(near(shot.pixelColor(int(p + 2), int(p + 2)), 255, 255, 255));
  const int bottomMiddle = int(1080 - p - s2 / 2);
  EXPECT_TRUE(near(shot.pixelColor(1500, bottomMiddle), 64, 64, 64));
  // The download fill covers the leading 42 % at half-opaque white.
  EXPECT_TRUE(near(shot.pixelColor(int(p + 0.3 * 1866), bottomMiddle), 160, 160, 160))
      << shot.pixelColor(int(p + 0.3 * 1866), bottomMiddle).name().toStdString();
  EXPECT_TRUE(near(shot.pixelColor(int(p + 0.45 * 1866), bottomMiddle), 64, 64, 64));

  EXPECT_EQ(textOf("infobarSerial"), "INFOBAR-TEST");
  EXPECT_EQ(textOf("infobarComputerName"), "Lobby");
  EXPECT_EQ(textOf("infobarAddress"), "10.1.2.3");
  EXPECT_EQ(textOf("infobarResolution"), "1920x1080");  // scale 1 on this server
  EXPECT_EQ(textOf("infobarNetwork"), QString(QChar(0xE433)));
  EXPECT_EQ(textOf("infobarVolume"), QStringLiteral(" ") + QChar(0xE414));
  EXPECT_EQ(textOf("infobarNames"), "");
  // The serial starts after the gap of W × 0.015 in the bar; the clock badge ends s2 × 0.1 before
  // the bar's end, the clock's frame (s1 × 4.6) W × 0.005 before the badge.
  EXPECT_NEAR(sceneRect("infobarSerial").left(), p + 28.8, 0.5);
  EXPECT_NEAR(sceneRect("infobarClockBadge").right(), 1920 - p - s2 * 0.1, 0.5);
  EXPECT_NEAR(sceneRect("infobarClockBadge").width(), 40.392, 0.5);
  EXPECT_NEAR(sceneRect("infobarClock").width(), 105.57, 0.5);
  EXPECT_NEAR(sceneRect("infobarClock").right(), sceneRect("infobarClockBadge").left() - 9.6, 0.5);
  // Without sync, no value boxes and no role badge.
  EXPECT_FALSE(find("infobarSlideDifference")->isVisible());
  EXPECT_FALSE(find("infobarRoleBadge")->isVisible());
}

TEST_F(InfobarView, TheClockTicksAndOnlyItsBoxChanges) {
  show();
  const QRectF clock = sceneRect("infobarClock");
  // The text is read after the grab, which handles the events first: a tick waiting among them
  // would otherwise be in the first picture already, and both pictures would show the same second.
  const QImage before = view_.grab();
  const QString first = textOf("infobarClock");
  ASSERT_TRUE(testing::spinUntil([&] { return textOf("infobarClock") != first; }, 5000));
  const QImage after = view_.grab();
  int differing = 0;
  for (int y = 0; y < before.height(); ++y)
    for (int x = 0; x < before.width(); ++x) {
      if (before.pixel(x, y) == after.pixel(x, y)) continue;
      ++differing;
      ASSERT_TRUE(clock.adjusted(-1, -1, 1, 1).contains(x, y)) << x << "," << y;
    }
  EXPECT_GT(differing, 0);
  EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(textOf("infobarClock")).hasMatch());
  // A synchronised player's clock shows tenths in a wider frame.
  control_->current().setSyncState(SYNC_STATE::SLAVE_OK);
  ASSERT_TRUE(testing::spinUntil([&] { return textOf("infobarClock").contains(','); }, 5000));
  EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d,\\d$").match(textOf("infobarClock")).hasMatch());
  ASSERT_TRUE(testing::spinUntil([&] { return std::abs(sceneRect("infobarClock").width() - 128.52) < 0.5; }, 5000));
}

TEST_F(InfobarView, SyncBoxesOfASlaveInPortraitHideTheNetworkGroup) {
  settings::sync_enabled.set(true);
  settings::sync_rate_threshold.set(40.0);
  control_->syncInfo().skipDiff = 120;
  control_->syncInfo().slideID = "s1";
  control_->syncInfo().videoDiff = -42;
  control_->syncInfo().videoID = "v1";
  control_->syncInfo().clockDiff = 99999;
  show({1080, 1920});
  ASSERT_TRUE(testing::spinUntil([&] { return find("infobarSlideDifference")->isVisible(); }, 20000));
  EXPECT_TRUE(find("infobarClockDifference")->isVisible());
  EXPECT_TRUE(find("infobarVideoDifference")->isVisible());
  EXPECT_FALSE(find("infobarAddress")->isVisible());
  EXPECT_TRUE(find("infobarRoleBadge")->isVisible());
  EXPECT_EQ(model_->slideDifference(), "0120");
  EXPECT_EQ(model_->slideDifferenceColour(), "orange");
  EXPECT_EQ(model_->videoDifference(), "-0042");
  EXPECT_EQ(model_->videoDifferenceColour(), "orange");
  EXPECT_EQ(model_->clockDifference(), "ERR");
  EXPECT_EQ(model_->roleGlyph(), QString(QChar(0xF446)));
  EXPECT_NEAR(sceneRect("infobarSlideDifference").width(), 1080 * 0.02125 * 4.2, 0.5);
  // Switched off by hand: the boxes and the badge go; portrait still hides the group.
  control_->setManuelSyncOff(true);
  ASSERT_TRUE(testing::spinUntil([&] { return !find("infobarSlideDifference")->isVisible(); }, 5000));
  EXPECT_FALSE(find("infobarRoleBadge")->isVisible());
  EXPECT_FALSE(find("infobarAddress")->isVisible());
}

TEST_F(InfobarView, TheWebFallbackPulsesAndOtherStatesStaySteady) {
  control_->current().setPlayerState(PLAYER_STATE::HOMEPAGE);
  show();
  QQuickItem* icon = find("infobarPlaybackIcon");
  ASSERT_NE(icon, nullptr);
  ASSERT_TRUE(testing::spinUntil([&] { return icon->property("text").toString() == QString(QChar(0xE011)); }, 5000));
  const QString clock = textOf("infobarClock");
  ASSERT_TRUE(testing::spinUntil([&] { return textOf("infobarClock") != clock; }, 5000));
  EXPECT_DOUBLE_EQ(icon->opacity(), 1.0);
  control_->current().setPlayerState(PLAYER_STATE::WEBCONTENT_IN_HOMEPAGE);
  ASSERT_TRUE(testing::spinUntil([&] { return icon->opacity() < 0.9; }, 5000));
  control_->current().setPlayerState(PLAYER_STATE::NONE);
  ASSERT_TRUE(testing::spinUntil([&] { return icon->property("text").toString().isEmpty(); }, 5000));
  EXPECT_DOUBLE_EQ(icon->opacity(), 1.0);
}

// The bare playback badge: its gradient runs from white at the top trailing corner to gray at
// the bottom leading one, so the other two corners' sides are alike.
TEST_F(InfobarView, TheBadgeGradientRunsDiagonally) {
  control_->current().setPlayerState(PLAYER_STATE::NONE);
  show();
  QQuickItem* icon = find("infobarPlaybackIcon");
  ASSERT_NE(icon, nullptr);
  ASSERT_TRUE(testing::spinUntil([&] { return icon->property("text").toString().isEmpty(); }, 5000));
  const QRectF badge = sceneRect("infobarPlaybackBadge");
  ASSERT_GT(badge.width(), 20);
  const QImage shot = view_.grab();
  // Points 0.3 of the side from the middle towards each corner, inside the disc.
  auto at = [&](double dx, double dy) {
    return QColor(shot.pixel(QPointF(badge.center() + QPointF(dx, dy) * badge.width() * 0.3).toPoint())).red();
  };
  const int topTrailing = at(1, -1), bottomLeading = at(-1, 1), topLeading = at(-1, -1), bottomTrailing = at(1, 1);
  EXPECT_GT(topTrailing, bottomLeading + 40) << topTrailing << " " << bottomLeading;
  EXPECT_NEAR(topLeading, bottomTrailing, 6);
  // Between the two ends, as the middle of the gradient is.
  EXPECT_NEAR(topLeading, (topTrailing + bottomLeading) / 2, 8);
}

TEST_F(InfobarView, OddWindowsAndSwitchingGrowNothing) {
  for (const QSize size : {QSize(1, 1), QSize(10000, 100)}) {
    show(size);
    EXPECT_GE(model_->barWidth(), 0);
    EXPECT_TRUE(std::isfinite(model_->textSize()));
  }
  // The reader does one reading at a time, however often the bar is switched.
  for (int i = 0; i < 100; ++i) {
    control_->frontStates().setInfobarVisible(i % 2 == 0);
    QCoreApplication::processEvents();
  }
  control_->frontStates().setInfobarVisible(false);
  EXPECT_FALSE(model_->reader().running());
  EXPECT_LE(serialReads.load(), 51);
}

}  // namespace
}  // namespace oblanto
