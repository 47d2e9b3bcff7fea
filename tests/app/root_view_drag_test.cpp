#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickView>

#include <memory>
#include <string>
#include <vector>

#include "app/player_display.h"
#include "base/settings/settings.h"
#include "support/component_fixture.h"

namespace oblanto {
namespace {

// The root view with nothing loaded, on a private X server; the pointer moved by xdotool.
class RootViewDrag : public testing::ComponentFixture {
 protected:
  RootViewDrag() {
    QObject::connect(&control_->current(), &CurrentState::swiped, [this](double dx, double dy) {
      swipes_.push_back({dx, dy});
    });
    view_.engine()->addImportPath(QStringLiteral("qrc:/"));
    view_.setResizeMode(QQuickView::SizeRootObjectToView);
    view_.setInitialProperties({{"display", QVariant::fromValue<QObject*>(&display_)},
                                {"playback", QVariant::fromValue<QObject*>(&control_->current())}});
    view_.setSource(QUrl(QStringLiteral("qrc:/Oblanto/App/Player.qml")));
    for (const auto& e : view_.errors()) ADD_FAILURE() << e.toString().toStdString();
    view_.setGeometry(0, 0, 800, 450);
    view_.show();
    QElapsedTimer waited;
    waited.start();
    while (!view_.isExposed() && waited.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }

  // Presses at (x, y) of the window, moves by (dx, dy) in steps and releases, as a hand would.
  void drag(int x, int y, int dx, int dy) {
    const QString window = QString::number(view_.winId());
    QStringList args{"mousemove",        "--window",         window,      "--sync",
                     QString::number(x), QString::number(y), "mousedown", "1"};
    for (int step = 1; step <= 4; ++step)
      args << "mousemove"
           << "--window" << window << "--sync" << QString::number(x + dx * step / 4)
           << QString::number(y + dy * step / 4) << "sleep"
           << "0.05";
    args << "mouseup"
         << "1";
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), args);
    ASSERT_TRUE(xdotool.waitForStarted(10000));
    QElapsedTimer waited;
    waited.start();
    while (xdotool.state() != QProcess::NotRunning && waited.elapsed() < 30000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      xdotool.waitForFinished(10);
    }
    ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
    // The last events reach the window after xdotool is done; bounded at 2 s.
    waited.restart();
    while (waited.elapsed() < 500 || (swipes_.empty() && waited.elapsed() < 2000))
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }

  PlayerDisplay display_;
  QQuickView view_;
  std::vector<std::pair<double, double>> swipes_;
};

TEST_F(RootViewDrag, AStarrySkyDragOfAtLeast100PointsIsASwipe) {
  auto* sky = view_.rootObject() ? view_.rootObject()->findChild<QQuickItem*>("starrySky") : nullptr;
  ASSERT_NE(sky, nullptr);
  // Black while the first load runs (no flash of the sky before the content); a finished load
  // that found nothing shows it.
  EXPECT_FALSE(sky->isVisible());
  control_->current().playlistState().setPlaylists({});
  ASSERT_TRUE(sky->isVisible());

  drag(600, 200, -300, 20);
  ASSERT_EQ(swipes_.size(), 1u);
  EXPECT_NEAR(swipes_[0].first, -300, 2);
  EXPECT_NEAR(swipes_[0].second, 20, 2);
  EXPECT_EQ(sounds_, std::vector<std::string>{"swoosh"});  // the controller took it as a swipe left

  swipes_.clear();
  drag(200, 200, 60, 0);  // too short
  EXPECT_TRUE(swipes_.empty());

  drag(200, 100, 0, 250);  // long but upright: passed on, no slide change
  ASSERT_EQ(swipes_.size(), 1u);
  EXPECT_NEAR(swipes_[0].second, 250, 2);
  EXPECT_EQ(sounds_.size(), 1u);

  settings::swipeEnabled.set(false);
  swipes_.clear();
  drag(600, 300, -300, 0);
  EXPECT_EQ(swipes_.size(), 1u);
  EXPECT_EQ(sounds_.size(), 1u);  // swipes are off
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
