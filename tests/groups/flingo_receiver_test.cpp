#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHostAddress>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QQuickWindow>
#include <QTcpSocket>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "base/logging/log_center.h"
#include "base/settings/settings.h"
#include "components/component_services.h"
#include "core/peer_address_rule.h"
#include "core/volume/volume_state.h"
#include "factory/default_component_factory.h"
#include "groups/flingo_hub.h"
#include "groups/flingo_peer_listener.h"
#include "groups/flingo_receiver.h"
#include "media/image/inline_pictures.h"
#include "media/video/video_frame_view.h"
#include "playback/play_control.h"
#include "playback/playback_timers.h"
#include "support/event_loop_wait.h"
#include "support/folder_http_server.h"
#include "support/log_lines.h"
#include "support/qml_view_shot.h"
#include "support/temp_dir.h"

// An actor's receiving side against real peers on the loopback: socat as the controller on the
// discovery listener, python's http.server as the media host, the layers drawn by the scene graph
// under a private X server.

namespace oblanto {
namespace {

using nlohmann::json;
using testing::spinUntil;

constexpr const char* kLayerView = "qml/groups/FlingoLayer.qml";
const QSize kScreen(400, 300);

long residentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// A controller in a process of its own that floods the listener: 12 connections, a message of
// about 64 KiB every millisecond over them in turn for three seconds, never reading a reply. A
// connection whose sending would block is skipped; prints the messages that went out.
constexpr const char* kFlood = R"(
import json, socket, sys, time
port, url = int(sys.argv[1]), sys.argv[2]
conns = []
for _ in range(12):
    c = socket.create_connection(("127.0.0.1", port))
    c.setblocking(False)
    conns.append(c)
pad = "p" * 65536
sent, pending, n = 0, {}, 0
start = time.monotonic()
while time.monotonic() - start < 3:
    n += 1
    c = conns[n % len(conns)]
    if c.fileno() < 0:
        continue
    data = pending.get(c) or (json.dumps({"method": "flingo", "url": url, "id": "L%d" % n, "note": pad}) + "\r\n").encode()
    try:
        k = c.send(data)
        pending[c] = data[k:]
        if k == len(data):
            sent += 1
    except BlockingIOError:
        pending[c] = data
    except OSError:
        c.close()
    time.sleep(max(0, start + n / 1000 - time.monotonic()))
print(sent, flush=True)
)";

bool closeTo(QColor a, QColor b, int tolerance = 24) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// What socat prints back for the bytes it sends: one connection, closed `seconds` after its input
// ended. The event loop runs meanwhile, so the listener on this thread answers.
std::string socat(quint16 port, const QByteArray& bytes, int seconds = 5) {
  QProcess p;
  p.start("socat", {"-t" + QString::number(seconds), "-", "TCP:127.0.0.1:" + QString::number(port)});
  p.waitForStarted(10000);
  p.write(bytes);
  p.closeWriteChannel();
  spinUntil([&] { return p.state() == QProcess::NotRunning; }, 60000);
  return p.readAllStandardOutput().toStdString();
}

class FlingoReceiverTest : public ::testing::Test {
 protected:
  FlingoReceiverTest() {
    PlaybackEnvironment env;
    env.timers = &timers_;
    env.factory = &factory_;
    env.volumeState = &volume_;
    env.contentDirectory = [this] { return dir_.path(); };
    control_ = std::make_unique<PlayControl>(env);
    receiver_ = std::make_unique<FlingoReceiver>(*control_, hub_);
    FlingoPeerListener::Options options;
    options.peerSecret = [] { return settings::peerSecret.get(); };
    options.isPeer = [](const QHostAddress& a) { return isPeerAddress(a); };
    listener_ = std::make_unique<FlingoPeerListener>(options, [this](PeerMessage&& m, const QHostAddress& sender) {
      return receiver_->handleMessage(std::move(m), sender);
    });
    EXPECT_TRUE(listener_->listen());
    view_.engine().addImageProvider(QLatin1String(inline_pictures::kProviderName), new InlinePictureProvider);
    QImage red(64, 64, QImage::Format_RGB32);
    red.fill(Qt::red);
    red.save(QString::fromStdString((media_.path() / "a.png").string()));
  }
  ~FlingoReceiverTest() override {
    listener_.reset();
    layers().clearFlingos(true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  FlingoViewModel& layers() { return ComponentServices::of(*control_).flingos(); }
  std::string imageUrl() const { return server_.url("a.png"); }
  static QByteArray line(const json& message) { return QByteArray::fromStdString(message.dump() + "\r\n"); }

  // The layer view over the screen on blue ground.
  QImage shot() { return view_.grab(); }
  void showLayers() {
    const QImage first =
        view_.show(kLayerView, {{"model", QVariant::fromValue<QObject*>(&layers())}}, kScreen, Qt::blue);
    ASSERT_FALSE(first.isNull());
  }
  // Waits until the pixel at `at` has the colour.
  bool pixelBecomes(QPoint at, QColor colour) {
    return spinUntil([&] { return closeTo(shot().pixelColor(at), colour); }, 30000);
  }

  testing::TempDir dir_;
  testing::ScopedEnv home_{"OBLANTO_HOME", dir_.path().string()};
  testing::TempDir media_;
  testing::FolderHttpServer server_{QString::fromStdString(media_.path().string())};
  QtPlaybackTimers timers_;
  DefaultComponentFactory factory_;
  VolumeState volume_;
  std::unique_ptr<PlayControl> control_;
  FlingoHub hub_{FlingoHub::Options{"OWN", std::nullopt}};
  std::unique_ptr<FlingoReceiver> receiver_;
  std::unique_ptr<FlingoPeerListener> listener_;
  testing::QmlViewShot view_;
};

TEST_F(FlingoReceiverTest, APictureHandedOverShowsAsALayerAndStopLeavesIt) {
  layers().setBlurEnabled(false);
  showLayers();
  const json request = {{"method", "flingo"}, {"type", "image"}, {"url", imageUrl()}, {"position", "0.25/0.25/0.5/0.5"},
                        {"finished", true},   {"secret", "none"}};
  const std::string replyText = socat(listener_->port(), line(request), 2);
  ASSERT_TRUE(replyText.ends_with("\r\n")) << replyText;
  ASSERT_EQ(replyText.find("\r\n"), replyText.size() - 2) << "one reply line: " << replyText;
  const json reply = json::parse(replyText);
  EXPECT_EQ(reply.at("inContainer"), false);
  EXPECT_EQ(reply.at("x"), 0.25);
  EXPECT_EQ(reply.at("y"), 0.25);
  EXPECT_EQ(reply.at("width"), 0.5);
  EXPECT_EQ(reply.at("height"), 0.5);
  EXPECT_EQ(reply.at("finished"), true);  // every key of the request comes back
  EXPECT_FALSE(reply.contains("secret"));
  const std::string id = reply.at("id");
  EXPECT_TRUE(id.starts_with("FLINGO-")) << id;
  ASSERT_EQ(layers().flingos().size(), 1u);

  // The middle quarter of the screen shows the picture, the rest the program.
  EXPECT_TRUE(pixelBecomes(QPoint(200, 150), Qt::red));
  EXPECT_TRUE(closeTo(shot().pixelColor(QPoint(20, 20)), Qt::blue));
  EXPECT_TRUE(closeTo(shot().pixelColor(QPoint(380, 280)), Qt::blue));

  // "control" "stop" takes it away; no reply.
  EXPECT_EQ(socat(listener_->port(), line({{"method", "control"}, {"task", "stop"}, {"id", id}}), 1), "");
  EXPECT_TRUE(spinUntil([&] { return layers().flingos().empty(); }, 60000));
  EXPECT_TRUE(pixelBecomes(QPoint(200, 150), Qt::blue));
}

// A controller in a process of its own on one connection, as players keep it: a control message
// of 60 MB with a task no layer knows, then a hand-over. Prints the first line it is sent.
constexpr const char* kLargeControl = R"(
import json, socket, sys
port, layer, url = int(sys.argv[1]), sys.argv[2], sys.argv[3]
c = socket.create_connection(("127.0.0.1", port))
control = {"method": "control", "task": "spin", "id": layer, "param": {"note": "n" * (60 << 20)}}
c.sendall((json.dumps(control) + "\r\n").encode())
c.sendall((json.dumps({"method": "flingo", "url": url, "id": "AFTER", "add": True}) + "\r\n").encode())
c.settimeout(120)
got = b""
while b"\r\n" not in got:
    piece = c.recv(1 << 16)
    if not piece:
        break
    got += piece
print(got.split(b"\r\n")[0].decode())
)";

// A control message is never answered, however large and whatever its task: the peer sends
// controls on the connection it sends its hand-overs on and reads every line there as the answer
// to one. The message is read within the listener's bounds, changes nothing, and the connection
// goes on: the hand-over after it is the first thing answered.
TEST_F(FlingoReceiverTest, ALargeControlMessageIsNotAnsweredAndTheConnectionGoesOn) {
  const json placed = json::parse(socat(listener_->port(), line({{"method", "flingo"}, {"url", imageUrl()}}), 2));
  const std::string id = placed.at("id");
  ASSERT_EQ(layers().flingos().size(), 1u);
  QProcess peer;
  peer.start("python3", {"-c", kLargeControl, QString::number(listener_->port()), QString::fromStdString(id),
                         QString::fromStdString(imageUrl())});
  ASSERT_TRUE(peer.waitForStarted(10000));
  ASSERT_TRUE(spinUntil([&] { return peer.state() == QProcess::NotRunning; }, 180000));
  const json first = json::parse(peer.readAllStandardOutput().trimmed().toStdString(), nullptr, false);
  ASSERT_TRUE(first.is_object()) << peer.readAllStandardError().toStdString();
  EXPECT_EQ(first.value("id", ""), "AFTER");
  EXPECT_TRUE(first.contains("inContainer"));
  EXPECT_FALSE(first.contains("task"));
  // The hand-over joined the layer the control named, which is still there.
  EXPECT_EQ(layers().flingos().size(), 2u);
  EXPECT_NE(layers().find(id), nullptr);
}

// A picture sent inline, in a message larger than the listener's reads, by a peer in a process of
// its own that keeps its connection open as players do and reads as fast as the system hands it
// the reply: shown from its bytes, and every key comes back as it was sent, the picture's base64
// too.
TEST_F(FlingoReceiverTest, APictureSentInlineShowsAndComesBackInTheReply) {
  layers().setBlurEnabled(false);
  showLayers();
  QImage red(64, 64, QImage::Format_RGB32);
  red.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(red.save(&buffer, "PNG"));
  const std::string data = png.toBase64().toStdString();
  const std::string note(9 << 20, 'n');  // past what the listener reads and writes at a time
  const json request = {
      {"method", "flingo"}, {"type", "image"}, {"Data", data}, {"position", "0.25/0.25/0.5/0.5"}, {"note", note}};
  const std::string requestFile = (dir_.path() / "request.line").string();
  std::ofstream(requestFile, std::ios::binary) << line(request).toStdString();
  QProcess peer;
  peer.start("python3", {"-c", R"(
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
s.sendall(open(sys.argv[2], "rb").read())
got = b""
while not got.endswith(b"\r\n"):
    chunk = s.recv(1 << 20)
    if not chunk:
        break
    got += chunk
sys.stdout.buffer.write(got)
)",
                         QString::number(listener_->port()), QString::fromStdString(requestFile)});
  QByteArray replyText;
  ASSERT_TRUE(spinUntil(
      [&] {
        replyText += peer.readAllStandardOutput();
        return peer.state() == QProcess::NotRunning;
      },
      60000))
      << "the reply stalled after " << replyText.size() << " bytes";
  replyText += peer.readAllStandardOutput();
  ASSERT_TRUE(replyText.endsWith("\r\n")) << replyText.size() << " bytes";
  const json reply = json::parse(replyText.toStdString());
  EXPECT_EQ(reply.at("Data"), data);
  EXPECT_EQ(reply.at("note"), note);
  EXPECT_EQ(reply.at("width"), 0.5);
  EXPECT_TRUE(pixelBecomes(QPoint(200, 150), Qt::red));
  EXPECT_TRUE(closeTo(shot().pixelColor(QPoint(20, 20)), Qt::blue));
}

TEST_F(FlingoReceiverTest, AWhiteBackdropCoversTheProgram) {
  showLayers();
  EXPECT_TRUE(closeTo(shot().pixelColor(QPoint(200, 150)), Qt::blue));  // nothing shown, nothing drawn
  layers().setBackground("white");
  EXPECT_TRUE(pixelBecomes(QPoint(200, 150), Qt::white));
  EXPECT_TRUE(closeTo(shot().pixelColor(QPoint(5, 5)), Qt::white));
  layers().setBackground("black");
  EXPECT_TRUE(pixelBecomes(QPoint(200, 150), Qt::black));
  layers().setBackground("blur");
  EXPECT_TRUE(pixelBecomes(QPoint(200, 150), Qt::blue));
}

TEST_F(FlingoReceiverTest, FramingOnTheListener) {
  // Two messages in one write: two replies, in order.
  const json a = {{"method", "flingo"}, {"url", imageUrl()}, {"id", "A"}};
  const json b = {{"method", "flingo"}, {"url", imageUrl()}, {"id", "B"}, {"add", 1}};
  std::string replies = socat(listener_->port(), line(a) + line(b), 2);
  EXPECT_EQ(std::count(replies.begin(), replies.end(), '\n'), 2) << replies;
  EXPECT_LT(replies.find("\"id\":\"A\""), replies.find("\"id\":\"B\""));
  ASSERT_EQ(layers().flingos().size(), 2u);  // "add" kept the first

  // One message in two writes, and CR and LF apart: one reply, once the LF came.
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, listener_->port());
  ASSERT_TRUE(socket.waitForConnected(10000));
  const QByteArray whole = line({{"method", "flingo"}, {"url", imageUrl()}, {"id", "C"}});
  socket.write(whole.left(10));
  socket.flush();
  testing::spinFor(200);
  socket.write(whole.mid(10, whole.size() - 11));  // up to and with the CR
  socket.flush();
  testing::spinFor(200);
  EXPECT_EQ(socket.bytesAvailable(), 0);
  socket.write("\n");
  ASSERT_TRUE(spinUntil([&] { return socket.canReadLine(); }, 30000));
  EXPECT_NE(socket.readLine().indexOf("\"id\":\"C\""), -1);
  // Without "add" the new layer took the place of the others.
  EXPECT_EQ(layers().flingos().size(), 1u);
}

TEST_F(FlingoReceiverTest, BadInputGetsNoReplyAndOneLineAKind) {
  testing::LogLines log;
  const QByteArray bad = QByteArray("[1,2]\r\n") + "\xff\xfe\r\n" + "{\"METHOD\":\"flingo\",\"url\":\"x\"}\r\n" +
                         line({{"method", "flingo"}, {"type", "image"}, {"url", "file:///etc/passwd"}}) +
                         line({{"method", "flingo"}, {"type", "application"}, {"url", imageUrl()}}) +
                         line({{"method", "flingo"}, {"url", "http://192.0.2.1/a.png"}}) +
                         line({{"method", "flingo"}, {"content", "../x"}, {"media", "m"}, {"host", "h"}}) +
                         line({{"method", "clearflingo"}}) +
                         line({{"method", "control"}, {"task", "stop"}, {"id", "none"}});
  QByteArray many;
  for (int i = 0; i < 50; ++i) many += "{broken\r\n";
  EXPECT_EQ(socat(listener_->port(), bad + many, 2), "");
  EXPECT_TRUE(layers().flingos().empty());
  EXPECT_EQ(log.count("Error parsing json"), 1);
  EXPECT_EQ(log.count("refused: an address that is not loaded for a peer"), 2);
  EXPECT_EQ(log.count("refused: a kind that is not handed over"), 1);
  EXPECT_EQ(log.count("refused: a media name with a path"), 1);
}

TEST_F(FlingoReceiverTest, TheSecretIsAskedWhenSet) {
  settings::peerSecret.set("s3cret");
  const json without = {{"method", "flingo"}, {"url", imageUrl()}};
  EXPECT_EQ(socat(listener_->port(), line(without), 1), "");
  json with = without;
  with["Secret"] = "s3cret";  // a top-level key in any case
  const std::string reply = socat(listener_->port(), line(with), 2);
  ASSERT_FALSE(reply.empty());
  EXPECT_EQ(reply.find("s3cret"), std::string::npos);
  json wrong = without;
  wrong["secret"] = "s3creT";
  EXPECT_EQ(socat(listener_->port(), line(wrong), 1), "");
  EXPECT_EQ(layers().flingos().size(), 1u);
}

TEST_F(FlingoReceiverTest, SessionsAreBounded) {
  // 50 connections at once: 8 are served, the rest closed.
  std::vector<std::unique_ptr<QTcpSocket>> sockets;
  for (int i = 0; i < 50; ++i) {
    sockets.push_back(std::make_unique<QTcpSocket>());
    sockets.back()->connectToHost(QHostAddress::LocalHost, listener_->port());
  }
  EXPECT_TRUE(spinUntil(
      [&] {
        int closed = 0;
        for (auto& s : sockets) closed += s->state() == QAbstractSocket::UnconnectedState;
        return closed == 42;
      },
      30000));
  EXPECT_EQ(listener_->sessionCount(), 8);
  sockets.clear();
  EXPECT_TRUE(spinUntil([&] { return listener_->sessionCount() == 0; }, 30000));

  // 70 MB without a CR LF: the connection is closed past 64 MiB, and the next one is served.
  testing::LogLines log;
  QTcpSocket big;
  big.connectToHost(QHostAddress::LocalHost, listener_->port());
  ASSERT_TRUE(big.waitForConnected(10000));
  const QByteArray chunk(1 << 20, 'x');
  bool closed = false;
  for (int i = 0; i < 70 && !closed; ++i) {
    big.write(chunk);
    closed =
        !spinUntil([&] { return big.bytesToWrite() == 0 || big.state() != QAbstractSocket::ConnectedState; }, 30000) ||
        big.state() != QAbstractSocket::ConnectedState;
  }
  EXPECT_TRUE(spinUntil([&] { return big.state() != QAbstractSocket::ConnectedState; }, 30000));
  EXPECT_EQ(log.count("passed 67108864 bytes without an end"), 1);
  EXPECT_FALSE(socat(listener_->port(), line({{"method", "flingo"}, {"url", imageUrl()}}), 2).empty());
}

// A flood of connections, each from a port of its own, costs the log a few lines, and the
// listener still serves the next peer.
TEST_F(FlingoReceiverTest, AFloodOfConnectionsFoldsInTheLog) {
  testing::LogLines log;
  int accepted = 0;
  for (int i = 0; i < 200; ++i) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, listener_->port());
    // The listener runs on this thread: the event loop turns while the connection is made.
    accepted += spinUntil([&] { return s.state() == QAbstractSocket::ConnectedState; }, 10000);
    s.abort();
  }
  EXPECT_EQ(accepted, 200);
  EXPECT_TRUE(spinUntil(
      [&] { return log.count("listener.newConnectionHandler") >= 1 && listener_->sessionCount() == 0; }, 30000));
  EXPECT_FALSE(socat(listener_->port(), line({{"method", "flingo"}, {"url", imageUrl()}}), 2).empty());
  EXPECT_GE(log.count("listener.newConnectionHandler ::ffff:127.0.0.1:"), 1);
  EXPECT_LE(log.count("listener.newConnectionHandler"), static_cast<int>(LogCenter::kFoldingBurst) + 1);
}

// A peer's large messages are read off the main thread, which draws the films: while one of 30 MB
// with 90,000 keys is read, and then one of two million keys is refused, its timer keeps its
// pace. The one past the bound closes its connection with a line.
TEST_F(FlingoReceiverTest, LargeMessagesAreReadOffTheMainThreadAndTooComplexOnesAreRefused) {
  testing::LogLines log;
  QProcess peer;
  peer.start("python3", {"-c", R"(
import socket, sys
def message(keys, size):
    value = "x" * size
    return ("{\"method\":\"none\"," + ",".join("\"k%d\":\"%s\"" % (i, value) for i in range(keys)) + "}\r\n").encode()
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
s.sendall(message(90000, 330))
s.sendall(message(2000000, 8))
s.settimeout(60)
closed = s.recv(1 << 16) == b""
print("closed" if closed else "open")
)",
                         QString::number(listener_->port())});
  ASSERT_TRUE(peer.waitForStarted(10000));
  QElapsedTimer clock;
  clock.start();
  qint64 last = 0, longest = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    longest = std::max(longest, clock.elapsed() - last);
    last = clock.elapsed();
  });
  tick.start(10);
  ASSERT_TRUE(spinUntil([&] { return peer.state() == QProcess::NotRunning; }, 120000));
  tick.stop();
  EXPECT_EQ(peer.readAllStandardOutput().trimmed().toStdString(), "closed")
      << peer.readAllStandardError().toStdString();
  EXPECT_EQ(log.count("holds more than 200000 values or is nested deeper than 64; closing its connection"), 1);
  // Read on the main thread, the first message alone stopped it for 2.7 s.
  EXPECT_LT(longest, 1000) << "the main thread stood still for " << longest << " ms";
}

// The picture of a handed-over film, found in the layer view.
VideoFrameView* filmView(QQuickItem* item) {
  if (!item) return nullptr;
  if (auto* view = qobject_cast<VideoFrameView*>(item)) return view;
  for (QQuickItem* child : item->childItems())
    if (VideoFrameView* view = filmView(child)) return view;
  return nullptr;
}

// A hostile peer in a process of its own: on one connection a message of 60 MB within the bounds
// (95,000 keys), which takes seconds to read, and after it 2 million keys in 44 MB; on a second
// one 40 MB of nested arrays. Each connection waits until the listener closes it, and prints so.
constexpr const char* kHostilePeer = R"(
import socket, sys
port = int(sys.argv[1])
def keys(n, size):
    value = "x" * size
    return ("{\"method\":\"none\"," + ",".join("\"k%d\":\"%s\"" % (i, value) for i in range(n)) + "}\r\n").encode()
def closed(messages):
    c = socket.create_connection(("127.0.0.1", port))
    for m in messages:
        c.sendall(m)
    c.settimeout(120)
    while c.recv(1 << 16):
        pass
    print("closed", flush=True)
closed([keys(95000, 630), keys(2000000, 8)])
closed([b"[" * (40 << 20) + b"\r\n"])
)";

// A film handed over to this screen keeps presenting its frames while a peer sends what froze it
// before: a message that takes seconds to read, one of two million keys and one nested forty
// million deep. Presented frames are the window's drawn frames that carry a new picture of the
// film. Read on the main thread, the first message alone stopped the film for several seconds.
TEST_F(FlingoReceiverTest, AFilmKeepsItsFramesWhileAPeerSendsHugeMessages) {
  // 40 s: the attack ends long before the film would start again.
  const std::filesystem::path film(OBLANTO_RECEIVER_FILM);
  ASSERT_TRUE(std::filesystem::exists(film)) << "the film is made by the build";
  std::filesystem::copy_file(film, media_.path() / "film.mp4");
  layers().setBlurEnabled(false);
  showLayers();
  const std::string reply =
      socat(listener_->port(), line({{"method", "flingo"}, {"type", "video"}, {"url", server_.url("film.mp4")}}), 2);
  ASSERT_FALSE(reply.empty());
  VideoFrameView* view = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (view = filmView(view_.item())) != nullptr; }, 30000)) << "no film in the layer";

  QElapsedTimer clock;
  clock.start();
  std::vector<qint64> presented;  // ms of `clock`
  bool newPicture = false;
  QObject::connect(view, &VideoFrameView::pictureShown, view, [&] { newPicture = true; });
  QObject::connect(view->window(), &QQuickWindow::frameSwapped, view, [&] {
    if (!std::exchange(newPicture, false)) return;
    presented.push_back(clock.elapsed());
  });
  ASSERT_TRUE(spinUntil([&] { return presented.size() >= 10; }, 60000)) << "the film presents no frames";

  testing::LogLines log;
  QProcess peer;
  peer.start("python3", {"-c", kHostilePeer, QString::number(listener_->port())});
  ASSERT_TRUE(peer.waitForStarted(10000));
  const qint64 from = clock.elapsed();
  ASSERT_TRUE(spinUntil([&] { return peer.state() == QProcess::NotRunning; }, 240000));
  const qint64 to = clock.elapsed();
  EXPECT_EQ(peer.readAllStandardOutput().toStdString(), "closed\nclosed\n")
      << peer.readAllStandardError().toStdString();
  // The first message was read and the other two refused.
  EXPECT_EQ(log.count("holds more than 200000 values or is nested deeper than 64; closing its connection"), 2);
  EXPECT_EQ(layers().flingos().size(), 1u);

  // No gap of several seconds in the frames of the attack, from its start to its end.
  std::vector<qint64> during;
  std::copy_if(presented.begin(), presented.end(), std::back_inserter(during),
               [&](qint64 at) { return at >= from && at <= to; });
  ASSERT_FALSE(during.empty()) << "no frame in the " << to - from << " ms of the attack";
  qint64 longest = during.front() - from;
  for (std::size_t i = 1; i < during.size(); ++i) longest = std::max(longest, during[i] - during[i - 1]);
  longest = std::max(longest, to - during.back());
  EXPECT_LT(longest, 2500) << "the film stood still for " << longest << " ms; " << during.size() << " frames in "
                           << to - from << " ms";
}

TEST_F(FlingoReceiverTest, AFloodOfMessagesKeepsTheSessionsAndTheRepliesBounded) {
  const long before = residentKilobytes();
  QProcess flood;
  flood.start("python3", {"-c", kFlood, QString::number(listener_->port()), QString::fromStdString(imageUrl())});
  ASSERT_TRUE(flood.waitForStarted(10000));
  int sessions = 0;
  long peak = before;
  ASSERT_TRUE(spinUntil(
      [&] {
        sessions = std::max(sessions, listener_->sessionCount());
        peak = std::max(peak, residentKilobytes());
        return flood.state() == QProcess::NotRunning;
      },
      120000));
  const std::string out = flood.readAllStandardOutput().toStdString();
  ASSERT_EQ(flood.exitCode(), 0) << flood.readAllStandardError().toStdString();
  const long sent = std::atol(out.c_str());
  EXPECT_GT(sent, 100) << out;
  EXPECT_EQ(sessions, 8);  // the other four were refused
  // Unread replies of 64 KiB each, kept without a bound, would hold the whole flood: each session
  // holds a few MiB at most, and the peer's sending waits in TCP.
  EXPECT_LT(peak - before, 64 * 1024) << sent << " messages sent, " << (peak - before) / 1024 << " MiB grown";
  EXPECT_TRUE(spinUntil([&] { return listener_->sessionCount() == 0; }, 30000));
  // The last hand-over took the place of the others, and the listener still answers.
  EXPECT_LE(layers().flingos().size(), 1u);
  EXPECT_FALSE(socat(listener_->port(), line({{"method", "flingo"}, {"url", imageUrl()}}), 2).empty());
  EXPECT_EQ(layers().flingos().size(), 1u);
}

}  // namespace
}  // namespace oblanto
