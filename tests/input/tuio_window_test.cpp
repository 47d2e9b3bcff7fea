/*
 * Sends real OSC messages with the oscsend program to a TUIO client and follows them through the
 * touch listener and the window pointer injector until a QML MouseArea counts a click. The oscsend
 * helper waits for the client to announce a further packet, so one message is taken before the
 * next is sent. The second test needs no window: it checks which picture URL belongs to a cursor,
 * given the hand flags in its id and a name in the settings.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include "base/settings/settings.h"
#include "input/model/tuio_touch_listener.h"
#include "input/qt_touch_tasks.h"
#include "input/tuio_client.h"
#include "input/tuio_view_model.h"
#include "input/window_pointer_injector.h"
#include "pty_pair.h"
#include "support/temp_dir.h"
#include "touch_fakes.h"

namespace oblanto {
namespace {

using testing::waitUntil;

// A real window with a button in its middle: a tap sent with oscsend clicks it through the
// window's own pointer.
TEST(TUIOWindow, OscsendTapPressesTheButton) {
  testing::TempDir dir;
  // Declared after dir, so the variable is restored before the folder it points to is deleted.
  testing::ScopedEnv home("OBLANTO_HOME", dir.path().string());
  QQuickView view;
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.setColor(Qt::black);
  QQmlComponent component(view.engine());
  component.setData(R"(
    import QtQuick
    Item {
      property int clicks: 0
      MouseArea { x: 350; y: 200; width: 100; height: 100; onClicked: parent.clicks += 1 }
    })", QUrl());
  auto* root = qobject_cast<QQuickItem*>(component.create());
  ASSERT_NE(root, nullptr) << component.errorString().toStdString();
  view.setContent(QUrl(), &component, root);
  // In 800 by 500 the MouseArea spans 350 to 450 and 200 to 300: a touch at 0.5, 0.5 lands on 400,
  // 250 inside it, one at 0.1, 0.1 on 80, 50 outside.
  view.resize(800, 500);
  view.show();
  ASSERT_TRUE(waitUntil([&] { return view.isExposed(); }));

  testing::FakeTouchControl control;
  QtTouchTasks tasks;
  WindowPointerInjector pointer(&view);
  TUIOTouchListener listener(control, tasks, pointer, TouchGeometry{800, 500}, [] { return TouchCalibration{}; });
  TUIOClient client(0);
  ASSERT_TRUE(client.connect());
  client.addTuioListener(listener);
  int packets = 0;
  QObject::connect(&client, &TUIOClient::packetTaken, [&] { ++packets; });
  const QString port = QString::number(client.boundPort());
  auto oscsend = [&](const QStringList& args) {
    const int before = packets;
    QProcess::execute("oscsend", QStringList{"127.0.0.1", port} + args);
    // A failed assertion in here leaves the lambda, not the test body.
    ASSERT_TRUE(waitUntil([&] { return packets > before; }));
  };
  // A tap beside the button clicks nothing.
  oscsend({"/tuio/2Dcur", "sifffff", "set", "1", "0.1", "0.1", "0", "0", "0"});
  // An alive message without session ids ends cursor 1, which completes the tap.
  oscsend({"/tuio/2Dcur", "s", "alive"});
  EXPECT_EQ(root->property("clicks").toInt(), 0);
  oscsend({"/tuio/2Dcur", "sifffff", "set", "1", "0.5", "0.5", "0", "0", "0"});
  oscsend({"/tuio/2Dcur", "s", "alive"});
  ASSERT_TRUE(waitUntil([&] { return root->property("clicks").toInt() == 1; }));
  EXPECT_EQ(control.touchTimeouts, 4);
  client.removeTuioListener(listener);
}

}  // namespace
}  // namespace oblanto

namespace oblanto {
namespace {

TEST(TUIOViewModel, CursorPictureByHandAndName) {
  testing::TempDir dir;
  testing::ScopedEnv home("OBLANTO_HOME", dir.path().string());
  TuioTime::setClockForTesting([] { return std::int64_t{1}; });
  // An id without flags stands for a closed left hand.
  const TuioCursor leftClosed(1, 0.5f, 0.5f);
  const TuioCursor rightOpen(TUIO_RIGHT_HAND | TUIO_OPEN_HAND | 2, 0.5f, 0.5f);
  TuioTime::setClockForTesting({});
  EXPECT_EQ(TUIOViewModel::cursorImage(leftClosed), "qrc:/Oblanto/InputViews/cursors/cursor_left_closed.png");
  EXPECT_EQ(TUIOViewModel::cursorImage(rightOpen), "qrc:/Oblanto/InputViews/cursors/cursor_right_open.png");
  const settings::Storage<std::optional<std::string>> cursorName{settings::kCursorNameKey, std::nullopt};
  cursorName.set("hand");
  EXPECT_EQ(TUIOViewModel::cursorImage(leftClosed), "") << "no picture of that name: nothing drawn";
}

}  // namespace
}  // namespace oblanto
