#include <gtest/gtest.h>

#include <QBuffer>
#include <QHostAddress>
#include <QImage>
#include <QProcess>
#include <QTcpSocket>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "base/settings/settings.h"
#include "core/peer_address_rule.h"
#include "groups/bonjour_service.h"
#include "groups/flingo_hub.h"
#include "support/event_loop_wait.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

// The controller's hub on side a of two namespaces with private DNS-SD daemons
// (tests/support/with-dns-sd-pair) and the real player as the actor on side b, under an X server of
// its own: what the hub hands over shows there, moves, pauses and goes; a stopped actor is
// tried again and found when it is back.

namespace oblanto {
namespace {

using testing::spinUntil;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A program on side b with side b's bus.
class SideB {
 public:
  explicit SideB(const QStringList& command) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start("ip", QStringList{"netns", "exec", QString::fromStdString(env("DNSSD_NS_B")), "env",
                                     "DBUS_SYSTEM_BUS_ADDRESS=" + QString::fromStdString(env("DNSSD_BUS_B"))} +
                             command);
    process_.waitForStarted(10000);
  }
  ~SideB() { stop(); }
  void stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(20000)) process_.kill(), process_.waitForFinished(5000);
  }
  QByteArray output() { return process_.readAll(); }

 private:
  QProcess process_;
};

// Side b's screen, read from side b as its player reaches it: by the server's abstract socket,
// which only side b's namespace holds. From another namespace a client falls back to the socket
// file in /tmp, where another X server of the machine may answer for that display. An empty
// picture while it cannot be read.
QImage screenOf(int display) {
  QProcess p;
  p.start("ip", {"netns", "exec", QString::fromStdString(env("DNSSD_NS_B")), "import", "-display",
                 ":" + QString::number(display), "-window", "root", "png:-"});
  p.waitForFinished(30000);
  return QImage::fromData(p.readAllStandardOutput(), "PNG");
}

bool reddish(const QImage& image, double fx, double fy) {
  if (image.isNull()) return false;
  const QColor c =
      image.pixelColor(static_cast<int>(fx * (image.width() - 1)), static_cast<int>(fy * (image.height() - 1)));
  return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

// The pixels of a box of the screen, in fractions of it.
QImage box(const QImage& image, double fx, double fy, double fw, double fh) {
  return image.copy(static_cast<int>(fx * image.width()), static_cast<int>(fy * image.height()),
                    static_cast<int>(fw * image.width()), static_cast<int>(fh * image.height()));
}

// python's http.server on side a's address, port 8081, serving a folder; ended with the test.
class MediaServer {
 public:
  explicit MediaServer(const std::filesystem::path& folder) {
    process_.start("python3", {"-m", "http.server", "8081", "--bind", QString::fromStdString(env("DNSSD_ADDR_A")),
                               "--directory", QString::fromStdString(folder.string())});
    process_.waitForStarted(10000);
  }
  ~MediaServer() {
    process_.kill();
    process_.waitForFinished(10000);
  }
  // It accepts a connection.
  bool answers() {
    QTcpSocket socket;
    socket.connectToHost(QString::fromStdString(env("DNSSD_ADDR_A")), 8081);
    return socket.waitForConnected(1000);
  }

 private:
  QProcess process_;
};

bool run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class FlingoPairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (env("DNSSD_NS_B").empty()) GTEST_SKIP() << "needs the namespaces of tests/support/with-dns-sd-pair";
    // The server picks a free display itself and writes it.
    const std::string displayFile = (home.path() / "display").string();
    xvfb_ = std::make_unique<SideB>(
        QStringList{"sh", "-c", "exec Xvfb -displayfd 3 -screen 0 640x360x24 -nolisten tcp -noreset 3>\"$0\"",
                    QString::fromStdString(displayFile)});
    ASSERT_TRUE(spinUntil(
        [&] {
          std::ifstream in(displayFile);
          return static_cast<bool>(in >> display_);
        },
        30000))
        << xvfb_->output().toStdString();
    ASSERT_TRUE(spinUntil([&] { return !screenOf(display_).isNull(); }, 30000)) << xvfb_->output().toStdString();
    std::filesystem::create_directories(home.path() / "actor" / "config");
    std::filesystem::create_directories(home.path() / "runtime");
    std::filesystem::permissions(home.path() / "runtime", std::filesystem::perms::owner_all);
    std::ofstream(home.path() / "actor" / "config" / "settings.json")
        << R"({"flingoType":"actor","RegisteredBefore":true})";
    startActor();

    settings::flingoType.set("controller");
    settings::enableFlingoTouchpad.set(true);
    settings::selectedFlingoScreen.set(env("DNSSD_ADDR_B"));
    BonjourService::Options o;
    o.serial = "CONTROLLER";
    o.computerName = [] { return std::string("controller"); };
    o.hostName = [] { return std::string("side-a-host"); };
    o.ipAddress = [] { return env("DNSSD_ADDR_A"); };
    o.peerSecret = [] { return settings::peerSecret.get(); };
    o.isPeer = [](const QHostAddress& a) { return isPeerAddress(a); };
    bonjour_ = std::make_unique<BonjourService>(
        std::move(o), hub, [](const PeerMessage&, const QHostAddress&) { return std::optional<std::string>(); });
    bonjour_->start();
    // Found, selected from the stored address, and connected.
    ASSERT_TRUE(spinUntil([&] { return hub.connectionReady(); }, 120000)) << actor_->output().toStdString();
    ASSERT_TRUE(hub.selectedFlingoScreen());
  }

  void startActor() {
    actor_ = std::make_unique<SideB>(
        QStringList{"env", "OBLANTO_HOME=" + QString::fromStdString((home.path() / "actor").string()),
                    "XDG_RUNTIME_DIR=" + QString::fromStdString((home.path() / "runtime").string()),
                    "QTWEBENGINE_DISABLE_SANDBOX=1", "DISPLAY=:" + QString::number(display_), "QT_QPA_PLATFORM=xcb",
                    OBLANTO_PLAYER});
  }

  // The answer of a hand-over made the remote's newest item.
  FlingoedComponent* handOver(FlingoType type, nlohmann::json object) {
    const auto before = hub.flingoedComponents().size();
    bool done = false;
    hub.send(type, std::move(object), ScreenRegion::Top, true, [&](bool) { done = true; });
    if (!spinUntil([&] { return done && hub.flingoedComponents().size() > before; }, 60000)) return nullptr;
    return hub.flingoedComponents().back();
  }

  testing::TempDir home;
  testing::ScopedEnv homeEnv{"OBLANTO_HOME", home.path().string()};
  int display_ = 0;
  std::unique_ptr<SideB> xvfb_;
  std::unique_ptr<SideB> actor_;
  FlingoHub hub{FlingoHub::Options{"CONTROLLER", std::nullopt}};
  std::unique_ptr<BonjourService> bonjour_;
};

TEST_F(FlingoPairTest, APictureShowsOnTheActorAndAWithdrawTakesItAway) {
  QImage red(64, 64, QImage::Format_RGB32);
  red.fill(Qt::red);
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
  }
  FlingoedComponent* item = handOver(FlingoType::image, {{"data", png.toBase64().toStdString()}});
  ASSERT_NE(item, nullptr) << actor_->output().toStdString();
  ASSERT_TRUE(spinUntil([&] { return reddish(screenOf(display_), 0.5, 0.5); }, 60000))
      << actor_->output().toStdString();
  hub.sendControl(item->id(), "stop", QVariant());
  EXPECT_TRUE(spinUntil([&] { return !reddish(screenOf(display_), 0.5, 0.5); }, 60000));
}

TEST_F(FlingoPairTest, AFilmMovesPausesAndPlaysOnTheActor) {
  // Red, with a moving test picture in its top-left corner.
  const std::string film = (home.path() / "media" / "film.mp4").string();
  std::filesystem::create_directories(home.path() / "media");
  ASSERT_TRUE(run("ffmpeg", {"-loglevel", "error", "-f", "lavfi", "-i", "color=c=red:s=320x180:d=120", "-f", "lavfi",
                             "-i", "testsrc=s=96x96:d=120", "-filter_complex", "overlay=0:0", "-pix_fmt", "yuv420p",
                             "-y", QString::fromStdString(film)}));
  MediaServer server(home.path() / "media");
  // The actor fetches the film once: the server must be listening before it is named.
  ASSERT_TRUE(spinUntil([&] { return server.answers(); }, 30000));
  const std::string url = "http://" + env("DNSSD_ADDR_A") + ":8081/film.mp4";
  FlingoedComponent* item = handOver(FlingoType::video, {{"url", url}});
  ASSERT_NE(item, nullptr) << actor_->output().toStdString();
  ASSERT_TRUE(spinUntil([&] { return reddish(screenOf(display_), 0.7, 0.7); }, 60000))
      << actor_->output().toStdString();

  // Into the bottom-right quarter: red there, not at the top left any more.
  item->setPlacement(0.5, 0.5, 0.5, 0.5);
  hub.sendPositionAndMirror(item);
  ASSERT_TRUE(spinUntil(
      [&] {
        const QImage s = screenOf(display_);
        return reddish(s, 0.9, 0.9) && !reddish(s, 0.4, 0.4);
      },
      60000));

  // The test picture at the layer's corner moves while the film plays and stands still paused.
  auto corner = [&] { return box(screenOf(display_), 0.5, 0.5, 0.1, 0.15); };
  auto moving = [&] {
    const QImage a = corner();
    testing::spinFor(400);
    return a != corner();
  };
  ASSERT_TRUE(spinUntil(moving, 30000));
  hub.sendControl(item->id(), "pause", QVariant());
  EXPECT_TRUE(spinUntil([&] { return !moving(); }, 30000));
  hub.sendControl(item->id(), "play", QVariant());
  EXPECT_TRUE(spinUntil(moving, 30000));
}

TEST_F(FlingoPairTest, AStoppedActorIsTriedAgainAndFoundWhenItIsBack) {
  testing::LogLines log;
  actor_->stop();
  ASSERT_TRUE(spinUntil([&] { return !hub.connectionReady(); }, 60000));
  ASSERT_TRUE(spinUntil([&] { return log.count("trying again in 2000 ms") >= 1; }, 60000)) << log.text();
  startActor();
  EXPECT_TRUE(spinUntil([&] { return hub.connectionReady(); }, 120000)) << log.text();
}

}  // namespace
}  // namespace oblanto
