// A hand-over to an actor as its controller sees it, on one X display and in one run:
//  1. from a socat "flingo" message with a picture's URL to the first frame of the layer showing
//     it, against a bare Qt Quick window that reads the same line from a TCP socket and sets an
//     Image's source (target: ours / bare <= 1.5, medians);
//  2. a picture of 20 MB sent inline: the time to the reply line and the peak resident memory the
//     hand-over added (target: peak <= 4 x the payload).
// Both windows are 1280 x 720 and draw with the same scene graph; the picture comes from python's
// http.server, under a new URL each time, so no cache answers. Needs an X display:
//   tests/support/with-xvfb build/release/bench/flingo_handover_bench [runs, 20]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "components/component_services.h"
#include "components/flingo_view_model.h"
#include "core/volume/volume_state.h"
#include "factory/default_component_factory.h"
#include "groups/flingo_hub.h"
#include "groups/flingo_peer_listener.h"
#include "groups/flingo_receiver.h"
#include "media/image/inline_pictures.h"
#include "playback/play_control.h"
#include "playback/playback_timers.h"
#include "support/event_loop_wait.h"
#include "support/folder_http_server.h"

namespace oblanto {
namespace {

const QSize kWindow(1280, 720);

// kB of VmRSS or VmHWM (the peak since it was last reset) of this process.
long statusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
  return 0;
}

// Resets VmHWM to the memory held now.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The first picture below `item` that has loaded.
QQuickItem* loadedImage(QQuickItem* item) {
  if (item->inherits("QQuickImage") && item->property("status").toInt() == 1 && item->isVisible()) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = loadedImage(child)) return found;
  return nullptr;
}

// A window whose frames are watched: the first frame swapped after the scene that showed a
// loaded picture was handed to the renderer.
class WatchedWindow {
 public:
  WatchedWindow() {
    window_.setColor(Qt::black);
    window_.resize(kWindow);
    QObject::connect(
        &window_, &QQuickWindow::afterSynchronizing, &window_,
        [this] {
          if (ready_.load()) synced_ = true;
        },
        Qt::DirectConnection);
    QObject::connect(
        &window_, &QQuickWindow::frameSwapped, &window_,
        [this] {
          if (synced_.load() && shownAt_.load() < 0) shownAt_ = clock_.nsecsElapsed();
        },
        Qt::DirectConnection);
  }
  void show(QQuickItem* root) {
    root->setParentItem(window_.contentItem());
    root->setSize(QSizeF(kWindow));
    window_.show();
    testing::spinUntil([&] { return window_.isExposed(); }, 10000);
    testing::spinUntil([] { return false; }, 300);  // the first frames are drawn
  }
  // Starts a measurement now.
  void arm() {
    ready_ = synced_ = false;
    shownAt_ = -1;
    clock_.start();
  }
  // Milliseconds to the first frame with the picture, -1 when none came in 30 s.
  double shown(QQuickItem* root) {
    testing::spinUntil(
        [&] {
          if (!ready_.load() && loadedImage(root) != nullptr) {
            ready_ = true;
            window_.update();
          }
          return shownAt_.load() >= 0;
        },
        30000);
    return shownAt_.load() >= 0 ? static_cast<double>(shownAt_.load()) / 1e6 : -1;
  }

 private:
  QQuickWindow window_;
  QElapsedTimer clock_;
  std::atomic<bool> ready_{false}, synced_{false};
  std::atomic<qint64> shownAt_{-1};
};

// socat sending one line to the port and printing what comes back.
class Socat {
 public:
  Socat(quint16 port, const QByteArray& line) {
    process_.start("socat", {"-t10", "-", "TCP:127.0.0.1:" + QString::number(port)});
    process_.waitForStarted(10000);
    process_.write(line);
    process_.closeWriteChannel();
  }
  ~Socat() {
    process_.kill();
    process_.waitForFinished(10000);
  }
  bool replied() {
    reply_ += process_.readAllStandardOutput();
    return reply_.contains("\r\n");
  }

 private:
  QProcess process_;
  QByteArray reply_;
};

// The actor's receiving side: the discovery listener, the receiver and its layer view.
class Actor {
 public:
  Actor() {
    PlaybackEnvironment env;
    env.timers = &timers_;
    env.factory = &factory_;
    env.volumeState = &volume_;
    env.contentDirectory = [this] { return std::filesystem::path(home_.path().toStdString()); };
    control_ = std::make_unique<PlayControl>(env);
    receiver_ = std::make_unique<FlingoReceiver>(*control_, hub_);
    FlingoPeerListener::Options options;
    options.peerSecret = [] { return std::string(); };
    options.isPeer = [](const QHostAddress& a) { return a.isLoopback(); };
    listener_ = std::make_unique<FlingoPeerListener>(options, [this](PeerMessage&& m, const QHostAddress& sender) {
      return receiver_->handleMessage(std::move(m), sender);
    });
    listener_->listen();
    engine_.addImportPath(QStringLiteral("qrc:/"));
    engine_.addImageProvider(QLatin1String(inline_pictures::kProviderName), new InlinePictureProvider);
    QQmlComponent component(&engine_,
                            QUrl::fromLocalFile(QStringLiteral(OBLANTO_SOURCE_DIR "/qml/groups/FlingoLayer.qml")));
    root_.reset(qobject_cast<QQuickItem*>(
        component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(&layers())}})));
    if (!root_) std::printf("the layer view could not be made: %s\n", qPrintable(component.errorString()));
    layers().setBlurEnabled(false);
  }
  ~Actor() {
    listener_.reset();
    layers().clearFlingos(true);
  }
  FlingoViewModel& layers() { return ComponentServices::of(*control_).flingos(); }
  quint16 port() const { return listener_->port(); }
  QQuickItem* root() const { return root_.get(); }
  void clear() {
    layers().clearFlingos(true);
    testing::spinUntil([] { return false; }, 200);
  }

 private:
  QTemporaryDir home_;
  QtPlaybackTimers timers_;
  DefaultComponentFactory factory_;
  VolumeState volume_;
  std::unique_ptr<PlayControl> control_;
  FlingoHub hub_{FlingoHub::Options{"BENCH", std::nullopt}};
  std::unique_ptr<FlingoReceiver> receiver_;
  std::unique_ptr<FlingoPeerListener> listener_;
  QQmlEngine engine_;
  std::unique_ptr<QQuickItem> root_;
};

// The bare program: a TCP server that reads one line, takes its "url" and sets it as an Image's
// source.
class Bare {
 public:
  Bare() {
    QQmlComponent component(&engine_);
    component.setData("import QtQuick\nImage { fillMode: Image.PreserveAspectFit }", QUrl());
    root_.reset(qobject_cast<QQuickItem*>(component.create()));
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
          while (s->canReadLine()) {
            const QJsonObject message = QJsonDocument::fromJson(s->readLine()).object();
            root_->setProperty("source", QUrl(message.value("url").toString()));
          }
        });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  quint16 port() const { return server_.serverPort(); }
  QQuickItem* root() const { return root_.get(); }
  void clear() {
    root_->setProperty("source", QUrl());
    testing::spinUntil([] { return false; }, 200);
  }

 private:
  QQmlEngine engine_;
  std::unique_ptr<QQuickItem> root_;
  QTcpServer server_;
};

QByteArray line(const QJsonObject& message) { return QJsonDocument(message).toJson(QJsonDocument::Compact) + "\r\n"; }

}  // namespace
}  // namespace oblanto

int main(int argc, char** argv) {
  using namespace oblanto;
  qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
  QTemporaryDir home;
  qputenv("OBLANTO_HOME", home.path().toUtf8());

  QTemporaryDir media;
  {
    // A photo-sized picture with detail, as a hand-over would bring.
    QImage picture(1920, 1080, QImage::Format_RGB32);
    QPainter p(&picture);
    for (int y = 0; y < 1080; y += 40)
      for (int x = 0; x < 1920; x += 40) p.fillRect(x, y, 40, 40, QColor::fromHsv((x + y) % 360, 200, 220));
    p.end();
    picture.save(media.filePath("a.png"));
  }
  testing::FolderHttpServer server(media.path());
  if (server.port() == 0) {
    std::printf("the media server did not start\n");
    return 1;
  }

  Actor actor;
  Bare bare;
  if (!actor.root() || !bare.root()) return 1;
  WatchedWindow ourWindow, bareWindow;
  ourWindow.show(actor.root());
  bareWindow.show(bare.root());

  std::vector<double> ours, theirs;
  for (int i = 0; i < runs; ++i) {
    const QString url = QString::fromStdString(server.url("a.png")) + "?n=" + QString::number(i);
    const QJsonObject message{{"method", "flingo"}, {"type", "image"}, {"url", url}, {"position", "0/0/1/1"}};
    {
      ourWindow.arm();
      Socat send(actor.port(), line(message));
      const double ms = ourWindow.shown(actor.root());
      std::printf("run %d: the player's layer after %.1f ms\n", i + 1, ms);
      if (ms >= 0) ours.push_back(ms);
    }
    {
      bareWindow.arm();
      Socat send(bare.port(), line(message));
      const double ms = bareWindow.shown(bare.root());
      std::printf("run %d: bare Qt Quick after %.1f ms\n", i + 1, ms);
      if (ms >= 0) theirs.push_back(ms);
    }
    actor.clear();
    bare.clear();
  }
  if (runs > 0 && (ours.empty() || theirs.empty())) {
    std::printf("no first frame was seen\n");
    return 1;
  }
  if (runs > 0)
    std::printf("hand-over to a picture's first frame: player median %.1f ms, bare Qt Quick median %.1f ms over %d "
                "runs; ratio %.2f (target <= 1.5)\n",
                median(ours), median(theirs), runs, median(ours) / median(theirs));

  // 20 MB inline: noise does not compress, so the PNG is about as large as its pixels.
  QByteArray payload;
  {
    QImage noise(2600, 2600, QImage::Format_RGB888);
    auto* random = QRandomGenerator::global();
    for (int y = 0; y < noise.height(); ++y)
      random->fillRange(reinterpret_cast<quint32*>(noise.scanLine(y)), noise.bytesPerLine() / 4);
    const QString file = media.filePath("noise.png");
    noise.save(file, "PNG", 0);
    QFile in(file);
    in.open(QIODevice::ReadOnly);
    payload = in.readAll();
  }
  const QByteArray inline20 = line(QJsonObject{{"method", "flingo"},
                                               {"type", "image"},
                                               {"data", QString::fromLatin1(payload.toBase64())},
                                               {"position", "0/0/1/1"}});
  const QString request = media.filePath("inline.line");
  {
    QFile out(request);
    out.open(QIODevice::WriteOnly);
    out.write(inline20);
  }
  actor.clear();
  testing::spinUntil([] { return false; }, 500);
  const long before = statusKilobytes("VmRSS:");
  resetPeak();
  ourWindow.arm();
  // A client in a process of its own, so that its buffers are not counted: it sends the line and
  // prints the milliseconds until the reply line was in, and the reply's size.
  QProcess client;
  client.start("python3", {"-c", R"(
import socket, sys, time
data = open(sys.argv[2], "rb").read()
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
start = time.monotonic()
s.sendall(data)
got = b""
while not got.endswith(b"\r\n"):
    chunk = s.recv(1 << 20)
    if not chunk:
        break
    got += chunk
print("%.1f %d" % ((time.monotonic() - start) * 1000, len(got)), flush=True)
)",
                           QString::number(actor.port()), request});
  testing::spinUntil([&] { return client.state() == QProcess::NotRunning; }, 120000);
  const QList<QByteArray> answer = client.readAllStandardOutput().trimmed().split(' ');
  const double replyMs = answer.size() == 2 ? answer[0].toDouble() : -1;
  const double replyMb = answer.size() == 2 ? answer[1].toDouble() / 1e6 : 0;
  const double shownMs = ourWindow.shown(actor.root());
  testing::spinUntil([] { return false; }, 500);
  const long peak = statusKilobytes("VmHWM:");
  const double payloadMb = payload.size() / 1e6;
  const double grownMb = (peak - before) * 1024 / 1e6;
  std::printf("inline picture of %.1f MB (%.1f MB as base64): reply of %.1f MB after %.1f ms, shown after %.1f ms "
              "(from the reply's start); peak resident memory %.1f MB above the %.1f MB before, %.2f x the payload "
              "(target <= 4)\n",
              payloadMb, inline20.size() / 1e6, replyMb, replyMs, shownMs, grownMb, before * 1024 / 1e6,
              grownMb / payloadMb);
  return 0;
}
