#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>

#include <arpa/inet.h>
#include <lo/lo.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <thread>

#include "input/tuio_client.h"
#include "input/tuio_view_model.h"
#include "pty_pair.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"
#include "touch_fakes.h"

Q_IMPORT_QML_PLUGIN(Oblanto_InputViewsPlugin)
Q_IMPORT_QML_PLUGIN(Oblanto_InputPlugin)

namespace oblanto {
namespace {

using namespace std::chrono_literals;
using testing::waitUntil;

long residentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// Sends from its own thread, as a touch source on another process would, until told to stop.
class Flood {
 public:
  template <class Send>
  Flood(std::uint16_t port, Send send)
      : thread_([this, port, send] {
          lo_address to = lo_address_new("127.0.0.1", std::to_string(port).c_str());
          // Bytes that liblo would not send go out on a socket of its own.
          const int raw = ::socket(AF_INET, SOCK_DGRAM, 0);
          sockaddr_in address{};
          address.sin_family = AF_INET;
          address.sin_port = htons(port);
          address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
          ::connect(raw, reinterpret_cast<const sockaddr*>(&address), sizeof address);
          for (std::int32_t n = 0; !stop_; ++n) {
            send(to, raw, n);
            if (n % 100 == 99) std::this_thread::sleep_for(10ms);  // about 10,000 packets a second
          }
          ::close(raw);
          lo_address_free(to);
        }) {}
  ~Flood() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The player's touch overlay over a spinning square, under a source that floods it.
class TUIOFloodTest : public ::testing::Test {
 protected:
  TUIOFloodTest() : home_("OBLANTO_HOME", dir_.path().string()) {}

  void SetUp() override {
    view_.setResizeMode(QQuickView::SizeRootObjectToView);
    view_.setColor(Qt::black);
    auto control = std::make_unique<testing::FakeTouchControl>();
    control_ = control.get();
    overlay_ = std::make_unique<TUIOViewModel>(client_, std::move(control), &view_, 800, 500);
    ASSERT_TRUE(client_.connected());
    view_.engine()->addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(view_.engine());
    component.setData(R"(
      import QtQuick
      import Oblanto.InputViews
      Item {
        property alias overlay: touches.model
        Rectangle {
          width: 200; height: 200; anchors.centerIn: parent; color: "steelblue"
          RotationAnimator on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite }
        }
        TouchOverlay { id: touches; anchors.fill: parent }
      })",
                      QUrl());
    root_ = qobject_cast<QQuickItem*>(component.create());
    ASSERT_NE(root_, nullptr) << component.errorString().toStdString();
    root_->setProperty("overlay", QVariant::fromValue(overlay_.get()));
    view_.setContent(QUrl(), &component, root_);
    view_.resize(800, 500);
    view_.show();
    ASSERT_TRUE(waitUntil([&] { return view_.isExposed(); }));
    QObject::connect(&view_, &QQuickWindow::frameSwapped, [this] { ++frames_; });
    QObject::connect(&client_, &TUIOClient::packetTaken, [this] { ++packets_; });
  }

  // Frames drawn while the event loop runs for `time`.
  int framesDuring(std::chrono::milliseconds time) {
    const int before = frames_;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < time.count()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return frames_ - before;
  }

  testing::TempDir dir_;
  testing::ScopedEnv home_;
  QQuickView view_;
  QQuickItem* root_ = nullptr;
  TUIOClient client_{0};
  testing::FakeTouchControl* control_ = nullptr;
  std::unique_ptr<TUIOViewModel> overlay_;
  int frames_ = 0;
  int packets_ = 0;
};

TEST_F(TUIOFloodTest, NewCursorsWithoutAliveKeepTheFramesAndTheMemory) {
  const long before = residentKilobytes();
  {
    Flood flood(client_.boundPort(), [](lo_address to, int, std::int32_t n) {
      lo_send(to, "/tuio/2Dcur", "sifffff", "set", n, (n % 97) / 97.0f, (n % 89) / 89.0f, 0.0f, 0.0f, 0.0f);
    });
    ASSERT_TRUE(waitUntil([&] { return packets_ > 1000; }));
    const int frames = framesDuring(3s);
    // A frame every 100 ms at the least on a loaded machine; the player draws 60 a second.
    EXPECT_GE(frames, 30) << packets_ << " packets taken";
  }
  EXPECT_EQ(client_.model().cursorList.size(), TuioClientModel::kMaxCursors);
  EXPECT_LE(overlay_->listener().cursors().size(), TuioClientModel::kMaxCursors);
  EXPECT_LE(overlay_->listener().trackers().size(), TuioClientModel::kMaxCursors);
  EXPECT_LE(overlay_->cursors().size(), static_cast<qsizetype>(TuioClientModel::kMaxCursors));
  EXPECT_LT(residentKilobytes() - before, 100 * 1024) << "kB resident before: " << before;
  EXPECT_TRUE(control_->swipes.empty()) << "no finger was lifted";
  // The source ends its cursors: all go, and the client takes touches as before.
  lo_address to = lo_address_new("127.0.0.1", std::to_string(client_.boundPort()).c_str());
  // The flood's datagrams may still fill the socket's buffer, where one more is dropped: a source
  // repeats its alive message, and so does this one until it is seen.
  ASSERT_TRUE(waitUntil([&] {
    lo_send(to, "/tuio/2Dcur", "s", "alive");
    return client_.model().cursorList.empty();
  }));
  EXPECT_TRUE(overlay_->listener().cursors().empty());
  lo_address_free(to);
}

TEST_F(TUIOFloodTest, GarbageAndNumbersThatAreNoneWriteLittleAndClickNothing) {
  testing::LogLines log;
  {
    Flood flood(client_.boundPort(), [](lo_address to, int raw, std::int32_t n) {
      const float nan = std::numeric_limits<float>::quiet_NaN();
      const float inf = std::numeric_limits<float>::infinity();
      static thread_local std::mt19937 random(7);
      char bytes[64];
      switch (n % 6) {
        case 0: lo_send(to, "/tuio/2Dcur", "sifffff", "set", n, nan, 0.5f, 0.0f, 0.0f, 0.0f); break;
        case 1: lo_send(to, "/tuio/2Dcur", "sifffff", "set", n, 0.5f, inf, 0.0f, 0.0f, 0.0f); break;
        case 2: lo_send(to, "/tuio/2Dcur", "i", n); break;
        case 3: lo_send(to, "/tuio/2Dobj", "s", "fseq"); break;
        case 4: ::send(raw, "/tuio/2Dcur\0", 12, 0); break;  // no argument list
        default:                                             // no OSC at all
          for (char& b : bytes) b = static_cast<char>(random());
          ::send(raw, bytes, sizeof bytes, 0);
      }
    });
    ASSERT_TRUE(waitUntil([&] { return packets_ > 2000; }));
    EXPECT_GE(framesDuring(2s), 20);
  }
  const std::string text = log.text();
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  EXPECT_LE(lines, 10u) << text;
  EXPECT_EQ(log.count("Clicking at"), 0);
  EXPECT_TRUE(client_.model().cursorList.empty());
}

// Fingers that come, move and go ten thousand times a second, each with its own position: the log
// takes each kind of line a few times a minute with its count, not a line a touch, so it keeps
// what it held before the flood.
TEST_F(TUIOFloodTest, AFloodOfTouchesWritesAFewLinesOfEachKind) {
  testing::LogLines log;
  {
    Flood flood(client_.boundPort(), [](lo_address to, int, std::int32_t n) {
      const std::int32_t id = n / 3;
      const float x = (id % 97) / 97.0f, y = (id % 89) / 89.0f;
      switch (n % 3) {
        case 0: lo_send(to, "/tuio/2Dcur", "si", "alive", id); break;
        case 1: lo_send(to, "/tuio/2Dcur", "sifffff", "set", id, x, y, 0.0f, 0.0f, 0.0f); break;
        default: lo_send(to, "/tuio/2Dcur", "si", "fseq", n); break;
      }
    });
    ASSERT_TRUE(waitUntil([&] { return packets_ > 20000; }, 60s));
  }
  const std::string text = log.text();
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  EXPECT_GT(log.count("Cursor is at"), 0);
  EXPECT_LE(lines, 200u) << packets_ << " packets taken:\n" << text.substr(0, 4000);
}

}  // namespace
}  // namespace oblanto
