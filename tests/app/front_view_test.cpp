// The root view's front layer on a private X server: the info bar comes and goes with the front
// states at once, covers only the visible part of a shifted content area, the hand-over remote's
// slot stays empty while a menu level is open, the settings panel's drag keeps its thresholds and
// the identification shows above the bars. The pointer is moved by xdotool.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickView>

#include <memory>
#include <string>

#include "app/player_display.h"
#include "base/settings/settings.h"
#include "components/icon_font.h"
#include "front_view_hub.h"
#include "groups/flingo_hub.h"
#include "groups/remote/alert_controller.h"
#include "groups/remote/drawing_remote.h"
#include "groups/remote/remote_actions.h"
#include "groups/remote/screen_list_model.h"
#include "menu/views/player_front_view_model.h"
#include "support/component_fixture.h"
#include "support/event_loop_wait.h"
#include "support/tree_node.h"

namespace oblanto {
namespace {

InfobarSources fixedSources() {
  InfobarSources s;
  s.serialNumber = [] { return std::string("FRONT-TEST"); };
  s.computerName = [] { return std::string(); };  // a machine without a name
  s.ipAddress = [] { return std::string(); };     // and without an address
  s.network = [] { return InfobarNetwork::none; };
  return s;
}

class FrontView : public testing::ComponentFixture {
 protected:
  FrontView() { loadIconFont(); }

  void open(QSize window = {800, 450}) {
    front_ = std::make_unique<PlayerFrontViewModel>(*control_, fixedSources());
    view_.engine()->addImportPath(QStringLiteral("qrc:/"));
    view_.setResizeMode(QQuickView::SizeRootObjectToView);
    view_.setInitialProperties({{"display", QVariant::fromValue<QObject*>(&display_)},
                                {"playback", QVariant::fromValue<QObject*>(&control_->current())},
                                {"frontStates", QVariant::fromValue<QObject*>(&control_->frontStates())},
                                {"front", QVariant::fromValue<QObject*>(front_.get())},
                                {"flingoHub", QVariant::fromValue<QObject*>(withHub_ ? &hub_ : nullptr)},
                                {"flingoDrawing", QVariant::fromValue<QObject*>(withHub_ ? &drawing_ : nullptr)},
                                {"flingoActions", QVariant::fromValue<QObject*>(withHub_ ? &actions_ : nullptr)},
                                {"flingoScreenList", QVariant::fromValue<QObject*>(withHub_ ? &screenList_ : nullptr)},
                                {"flingoAlert", QVariant::fromValue<QObject*>(withHub_ ? &alert_ : nullptr)}});
    view_.setSource(QUrl(QStringLiteral("qrc:/Oblanto/App/Player.qml")));
    for (const auto& e : view_.errors()) ADD_FAILURE() << e.toString().toStdString();
    view_.setGeometry(0, 0, window.width(), window.height());
    view_.show();
    ASSERT_TRUE(testing::spinUntil([this] { return view_.isExposed(); }, 20000));
  }
  QQuickItem* find(const char* name) const {
    return view_.rootObject() ? view_.rootObject()->findChild<QQuickItem*>(name) : nullptr;
  }
  QQuickItem* loaded(const char* slot) const {
    QQuickItem* loader = find(slot);
    return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
  }
  QRectF sceneRect(QQuickItem* item) const { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }
  QQmlComponent* component(const char* qml) {
    auto* c = new QQmlComponent(view_.engine(), &view_);
    c->setData(qml, QUrl());
    EXPECT_TRUE(c->isReady()) << c->errorString().toStdString();
    return c;
  }
  void drag(int x, int y, int dy) {
    const QString window = QString::number(view_.winId());
    QStringList args{"mousemove",        "--window",         window,      "--sync",
                     QString::number(x), QString::number(y), "mousedown", "1"};
    for (int step = 1; step <= 5; ++step)
      args << "mousemove"
           << "--window" << window << "--sync" << QString::number(x) << QString::number(y + dy * step / 5) << "sleep"
           << "0.05";
    args << "mouseup"
         << "1";
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), args);
    ASSERT_TRUE(xdotool.waitForStarted(10000));
    ASSERT_TRUE(testing::spinUntil(
        [&] { return xdotool.state() == QProcess::NotRunning || xdotool.waitForFinished(10); }, 30000));
    ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
    // The last events reach the window after xdotool is done.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }

  // The controller's hand-over, given to the root view when set before open().
  bool withHub_ = false;
  testing::FrontViewHub hub_;
  testing::IdleRemoteHub remoteHub_;
  DrawingVars vars_{remoteHub_, false};
  DrawingRemote drawing_{vars_, remoteHub_};
  RemoteActions actions_{remoteHub_, drawing_};
  FlingoHub screens_{FlingoHub::Options{"OWN", std::nullopt}};
  ScreenListModel screenList_{screens_, remoteHub_, drawing_};
  AlertController alert_;
  PlayerDisplay display_;
  std::unique_ptr<PlayerFrontViewModel> front_;
  QQuickView view_;
};

TEST_F(FrontView, TheInfobarFollowsTheFrontStatesAtOnce) {
  open();
  EXPECT_EQ(loaded("infobarLayer"), nullptr);
  control_->frontStates().setInfobarVisible(true);
  QQuickItem* bar = loaded("infobarLayer");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(sceneRect(bar), QRectF(0, 0, 800, 450));
  QQuickItem* serial = bar->findChild<QQuickItem*>("infobarSerial");
  ASSERT_TRUE(testing::spinUntil([&] { return serial->property("text").toString() == "FRONT-TEST"; }, 20000));
  EXPECT_EQ(bar->findChild<QQuickItem*>("infobarComputerName")->property("text").toString(), "");
  EXPECT_EQ(bar->findChild<QQuickItem*>("infobarAddress")->property("text").toString(), "0.0.0.0");
  EXPECT_EQ(bar->findChild<QQuickItem*>("infobarNetwork")->property("text").toString(), QString(QChar(0xE435)));
  EXPECT_TRUE(settings::infobar.get());

  // The screen's number lies above the bars.
  control_->frontStates().setIdentification(7);
  QQuickItem* badge = find("identificationBadge");
  ASSERT_NE(badge, nullptr);
  EXPECT_TRUE(badge->isVisible());
  const QImage shot = view_.grabWindow();
  const QPointF centre = sceneRect(badge).center();
  EXPECT_LT(qGray(shot.pixel(int(centre.x()) - int(badge->width() / 3), int(centre.y()))), 40);

  // Gone at once, with no animation, and back with a fresh clock.
  control_->frontStates().setInfobarVisible(false);
  EXPECT_EQ(loaded("infobarLayer"), nullptr);
  EXPECT_FALSE(front_->infobar()->reader().running());
  EXPECT_FALSE(settings::infobar.get());

  // Switched a hundred times, one bar at most is left.
  for (int i = 0; i < 100; ++i) {
    control_->frontStates().setInfobarVisible(i % 2 == 0);
    QCoreApplication::processEvents();
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(view_.rootObject()->findChildren<QQuickItem*>("infobarTop").size(), 0);
  control_->frontStates().setInfobarVisible(true);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(view_.rootObject()->findChildren<QQuickItem*>("infobarTop").size(), 1);
}

TEST_F(FrontView, AShiftedContentAreaGetsTheBarsOnlyWhereTheWindowShowsIt) {
  settings::display_0_isFullscreen.set(false);
  settings::display_0_origin_x.set(200.0);
  open();
  control_->frontStates().setInfobarVisible(true);
  QQuickItem* bar = loaded("infobarLayer");
  ASSERT_NE(bar, nullptr);
  // The content area starts 200 points right of the window's edge (scale 1) and is as wide as the
  // window: only its first 600 points are seen.
  EXPECT_EQ(sceneRect(bar), QRectF(200, 0, 600, 450));
  QQuickItem* top = bar->findChild<QQuickItem*>("infobarTop");
  const double p = 450 * 0.025;
  EXPECT_NEAR(sceneRect(top).left(), 200 + p, 0.5);
  EXPECT_NEAR(sceneRect(top).right(), 800 - p, 0.5);

  settings::display_0_isFullscreen.set(true);
  display_.refresh();
  EXPECT_EQ(sceneRect(bar), QRectF(0, 0, 800, 450));
}

TEST_F(FrontView, TheRemoteSlotStaysEmptyWhileAMenuLevelIsOpen) {
  open();
  QQuickItem* frontItem = find("playerFrontView");
  ASSERT_NE(frontItem, nullptr);
  EXPECT_EQ(loaded("flingoRemoteSlot"), nullptr);  // nothing given: an empty slot
  frontItem->setProperty(
      "flingoRemote",
      QVariant::fromValue(component("import QtQuick\nRectangle { objectName: \"testRemote\"; color: \"red\" }")));
  frontItem->setProperty("flingoRemoteEnabled", true);
  ASSERT_NE(loaded("flingoRemoteSlot"), nullptr);

  testing::TreeNode program("p", PlaylistLevel::program);
  control_->menuState().setLevel(&program);
  EXPECT_EQ(loaded("flingoRemoteSlot"), nullptr);
  control_->menuState().setLevel(nullptr);
  EXPECT_NE(loaded("flingoRemoteSlot"), nullptr);
}

TEST_F(FrontView, TheSettingsPanelsDragKeepsItsThresholds) {
  settings::enableFlingoSelection.set(true);
  open();
  QQuickItem* frontItem = find("playerFrontView");
  ASSERT_NE(frontItem, nullptr);
  frontItem->setProperty(
      "flingoSettings",
      QVariant::fromValue(component("import QtQuick\nRectangle { width: 400; height: 300; color: \"blue\" }")));
  frontItem->setProperty("flingoSettingsEnabled", true);
  QQuickItem* panel = loaded("flingoSettingsSlot");
  ASSERT_NE(panel, nullptr);
  const QPointF start = sceneRect(panel).center();

  drag(int(start.x()), int(start.y()) - 60, 49);  // too short
  EXPECT_TRUE(frontItem->property("flingoSettingsEnabled").toBool());
  drag(int(start.x()), int(start.y()) - 60, 50);  // down: shows what is shown already
  EXPECT_TRUE(frontItem->property("flingoSettingsEnabled").toBool());
  EXPECT_NE(loaded("flingoSettingsSlot"), nullptr);
  drag(int(start.x()), int(start.y()) + 60, -50);  // up: the panel goes
  EXPECT_FALSE(frontItem->property("flingoSettingsEnabled").toBool());
  EXPECT_TRUE(testing::spinUntil([&] { return loaded("flingoSettingsSlot") == nullptr; }, 10000));
}

// The panel fades in when it is shown and out when it is removed: frames between show it half
// over what lies behind, and once it is gone the slot holds nothing.
TEST_F(FrontView, TheSettingsPanelComesAndGoesAnimated) {
  open();
  QQuickItem* frontItem = find("playerFrontView");
  ASSERT_NE(frontItem, nullptr);
  frontItem->setProperty(
      "flingoSettings",
      QVariant::fromValue(component("import QtQuick\nRectangle { anchors.fill: parent; color: \"#0000ff\" }")));
  const QPoint middle(400, 225);
  const QColor behind(view_.grabWindow().pixel(middle));
  const QColor blue(0, 0, 255);
  auto far = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
  };
  ASSERT_GT(far(behind, blue), 120);
  // The middle frame by frame until it is `target`; whether a frame lay well between the two.
  auto framesUntil = [&](const QColor& from, const QColor& target, bool& between) {
    between = false;
    return testing::spinUntil(
        [&] {
          const QColor c(view_.grabWindow().pixel(middle));
          if (far(c, from) > 30 && far(c, target) > 30) between = true;
          return far(c, target) <= 12;
        },
        10000);
  };
  bool between = false;
  frontItem->setProperty("flingoSettingsEnabled", true);
  ASSERT_TRUE(framesUntil(behind, blue, between));
  EXPECT_TRUE(between) << "the panel came at once";
  frontItem->setProperty("flingoSettingsEnabled", false);
  ASSERT_TRUE(framesUntil(blue, behind, between));
  EXPECT_TRUE(between) << "the panel went at once";
  EXPECT_TRUE(testing::spinUntil([&] { return loaded("flingoSettingsSlot") == nullptr; }, 10000));
}

TEST_F(FrontView, TheHubsSwitchesShowTheRemoteThePanelAndTheAlert) {
  settings::enableFlingoSelection.set(true);
  withHub_ = true;
  open();
  QQuickItem* frontItem = find("playerFrontView");
  ASSERT_NE(frontItem, nullptr);
  EXPECT_EQ(loaded("flingoRemoteSlot"), nullptr);
  EXPECT_EQ(loaded("flingoSettingsSlot"), nullptr);
  // The remote while the hub enables it and no menu level is open.
  hub_.setProperty("enableFlingoRemote", true);
  QQuickItem* remote = loaded("flingoRemoteSlot");
  ASSERT_NE(remote, nullptr);
  EXPECT_EQ(remote->width(), 800);
  EXPECT_NE(remote->findChild<QQuickItem*>("remoteBottomRow"), nullptr);
  testing::TreeNode program("p", PlaylistLevel::program);
  control_->menuState().setLevel(&program);
  EXPECT_EQ(loaded("flingoRemoteSlot"), nullptr);
  control_->menuState().setLevel(nullptr);
  hub_.setProperty("enableFlingoRemote", false);
  EXPECT_EQ(loaded("flingoRemoteSlot"), nullptr);
  // The panel while the hub's switch is on; showing it asks the screens to identify, and the
  // panel's upward drag turns the hub's switch off.
  hub_.setProperty("flingoSettingsEnabled", true);
  QQuickItem* panel = loaded("flingoSettingsSlot");
  ASSERT_NE(panel, nullptr);
  EXPECT_NE(panel->findChild<QQuickItem*>("screenView"), nullptr);
  EXPECT_EQ(remoteHub_.identifications, 1);
  drag(400, 300, -50);
  EXPECT_FALSE(hub_.flingoSettingsEnabled);
  EXPECT_TRUE(testing::spinUntil([&] { return loaded("flingoSettingsSlot") == nullptr; }, 10000));
  // The alert over everything while its controller shows it.
  QQuickItem* alertView = nullptr;
  for (QQuickItem* child : view_.rootObject()->childItems())
    if (child->property("controller").isValid()) alertView = child;
  ASSERT_NE(alertView, nullptr);
  EXPECT_FALSE(alertView->isVisible());
  alert_.present(QString("Withdraw"), QString("Withdraw everything?"), QString("OK"), nullptr);
  EXPECT_TRUE(alertView->isVisible());
  alert_.pressed(false);
  EXPECT_FALSE(alertView->isVisible());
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
