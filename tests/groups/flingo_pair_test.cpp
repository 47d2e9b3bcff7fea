#include <gtest/gtest.h>

#include <QBuffer>
#include <QHostAddress>
#include <QImage>
#include <QProcess>
#include <QTcpSocket>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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

std::string sideEnv(char side, const char* what) {
  return env((std::string("DNSSD_") + what + "_" + static_cast<char>(side - 'a' + 'A')).c_str());
}

// A program on one side (a or b), in its namespace with its bus; what it prints is kept.
class Side {
 public:
  Side(char side, const QStringList& command) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start("ip", QStringList{"netns", "exec", QString::fromStdString(sideEnv(side, "NS")), "env",
                                     "DBUS_SYSTEM_BUS_ADDRESS=" + QString::fromStdString(sideEnv(side, "BUS"))} +
                             command);
    process_.waitForStarted(10000);
  }
  ~Side() { stop(); }
  void stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(20000)) process_.kill(), process_.waitForFinished(5000);
  }
  // All it printed so far.
  const QByteArray& output() {
    printed_ += process_.readAll();
    return printed_;
  }

 private:
  QProcess process_;
  QByteArray printed_;
};

// A side's screen, read from that side as its player reaches it: by the server's abstract socket,
// which only that side's namespace holds. An empty picture while it cannot be read.
QImage screenOf(int display, char side = 'b') {
  QProcess p;
  p.start("ip", {"netns", "exec", QString::fromStdString(sideEnv(side, "NS")), "import", "-display",
                 ":" + QString::number(display), "-window", "root", "png:-"});
  p.waitForFinished(30000);
  return QImage::fromData(p.readAllStandardOutput(), "PNG");
}

// An X server of its own on a side, reached only from that side, on a display number no other
// server on the machine holds (scripts/x-server-on-free-display): one that picked its own number
// would see only its namespace's servers, take the number of a server elsewhere and with it the
// keymap file that server compiles as it starts; with a socket file it would replace that server's
// file in /tmp/.X11-unix, and players in other namespaces, which reach their display by that file,
// would draw here or on nothing.
class SideScreen {
 public:
  SideScreen(char side, const std::filesystem::path& folder, const QString& size)
      : side_(side),
        file_((folder / (std::string("display-") + side)).string()),
        xvfb_(side, {OBLANTO_SOURCE_DIR "/scripts/x-server-on-free-display", QString::fromStdString(file_), "Xvfb",
                     "-screen", "0", size + "x24", "-nolisten", "tcp", "-nolisten", "unix", "-noreset"}) {}
  // The server answers; false when it did not come up.
  bool start() {
    return spinUntil(
               [&] {
                 std::ifstream in(file_);
                 return static_cast<bool>(in >> display_);
               },
               60000) &&
           spinUntil([&] { return !shot().isNull(); }, 30000);
  }
  int display() const { return display_; }
  QImage shot() const { return screenOf(display_, side_); }
  QByteArray output() { return xvfb_.output(); }

 private:
  char side_;
  std::string file_;
  int display_ = 0;
  Side xvfb_;
};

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
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start("python3", {"-m", "http.server", "8081", "--bind", QString::fromStdString(env("DNSSD_ADDR_A")),
                               "--directory", QString::fromStdString(folder.string())});
    process_.waitForStarted(10000);
  }
  ~MediaServer() {
    process_.kill();
    process_.waitForFinished(10000);
  }
  // The request lines it logged so far.
  const QByteArray& output() {
    printed_ += process_.readAll();
    return printed_;
  }
  // It accepts a connection.
  bool answers() {
    QTcpSocket socket;
    socket.connectToHost(QString::fromStdString(env("DNSSD_ADDR_A")), 8081);
    return socket.waitForConnected(1000);
  }

 private:
  QProcess process_;
  QByteArray printed_;
};

bool run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Content group files.
void write(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}
// A node of the tree around `inner`: `time` says how long it lasts.
std::string node(const std::string& element, const std::string& id, const std::string& time, const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + element + " id=\"" + id + "\" version=\"1\">\n" +
         "  <params name=\"" + id + "\">\n    <time " + time +
         " childplayback=\"\" duration=\"0\" start=\"true\" delay=\"0\"/>\n" +
         "    <position type=\"relative\" x=\"0\" y=\"0\" z=\"0\" width=\"1\" height=\"1\"/>\n  </params>\n" +
         "  <subelements>\n" + inner + "  </subelements>\n</" + element + ">\n";
}
std::string import(const std::string& file) {
  return "    <import src=\"" + file + "\" shadowtag=\"\" xpath=\"/\"/>\n";
}
std::string content(const std::string& id, const std::string& extra, const std::string& position,
                    const std::string& data) {
  return "    <content id=\"" + id + "\">\n      <params name=\"" + id + "\"" + extra + ">\n" +
         "        <time durationtype=\"infinite\" childplayback=\"\" duration=\"0\" start=\"true\" delay=\"0\" "
         "loop=\"false\"/>\n        <position type=\"relative\" " +
         position + "/>\n      </params>\n      " + data + "\n    </content>\n";
}

// A player on a side with a home of its own, its settings and a serial of its own (both sides
// would read this machine's id, and a controller never lists a peer with its own serial).
std::unique_ptr<Side> startPlayer(char side, const std::filesystem::path& home, int display,
                                  const std::string& settings, const std::string& serial) {
  std::filesystem::create_directories(home / "config");
  std::filesystem::create_directories(home / "runtime");
  std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
  if (!std::filesystem::exists(home / "config" / "settings.json"))
    std::ofstream(home / "config" / "settings.json") << settings;
  std::ofstream(home / "managed.json") << R"({"MDMSerial":")" << serial << R"("})";
  std::filesystem::permissions(home / "managed.json",
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  auto path = [&](const std::filesystem::path& p) { return QString::fromStdString(p.string()); };
  return std::make_unique<Side>(
      side, QStringList{"env", "OBLANTO_HOME=" + path(home), "OBLANTO_MANAGED_CONFIG=" + path(home / "managed.json"),
                        "XDG_RUNTIME_DIR=" + path(home / "runtime"), "QTWEBENGINE_DISABLE_SANDBOX=1",
                        "DISPLAY=:" + QString::number(display), "QT_QPA_PLATFORM=xcb", OBLANTO_PLAYER});
}

class FlingoPairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (env("DNSSD_NS_B").empty()) GTEST_SKIP() << "needs the namespaces of tests/support/with-dns-sd-pair";
    ASSERT_TRUE(screen_.start()) << screen_.output().toStdString();
    display_ = screen_.display();
    writeActorContent();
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
        std::move(o), hub, [](PeerMessage&&, const QHostAddress&) { return std::optional<PeerReply>(); });
    bonjour_->start();
    // Found, selected from the stored address, and connected.
    ASSERT_TRUE(spinUntil([&] { return hub.connectionReady(); }, 120000)) << actor_->output().toStdString();
    ASSERT_TRUE(hub.selectedFlingoScreen());
  }

  // The actor's content group: one slide for good with an empty container in its top-left corner.
  void writeActorContent() {
    const auto root = home.path() / "actor" / "data" / "live" / "flact";
    const std::string calculated = R"(durationtype="calculated" loop="false")";
    write(root / "index.xml", node("playlist", "flact", calculated, import("channel.xml")));
    write(root / "channel.xml", node("group", "flact-channel", calculated, import("program.xml")));
    write(root / "program.xml", node("group", "flact-program", calculated, import("timeline.xml")));
    write(root / "timeline.xml",
          node("group", "flact-timeline", R"(durationtype="calculated" loop="true" leading="true")",
               import("slides/slide.xml")));
    write(root / "slides" / "slide.xml",
          node("group", "flact-slide", R"(durationtype="infinite" loop="false")",
               content("flact-box", R"( containerid="box")", R"(x="0" y="0" z="0" width="0.1" height="0.1")",
                       R"(<data type="image"/>)")));
  }

  void startActor() {
    actor_ = startPlayer('b', home.path() / "actor", display_, R"({"flingoType":"actor","RegisteredBefore":true})",
                         "PAIR-ACTOR");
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
  SideScreen screen_{'b', home.path(), "640x360"};
  int display_ = 0;
  std::unique_ptr<Side> actor_;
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

// The actor's containers reach the controller's list when it connects.
TEST_F(FlingoPairTest, TheActorsContainersAreListed) {
  ASSERT_TRUE(spinUntil([&] { return !hub.flingoContainer().empty(); }, 60000)) << actor_->output().toStdString();
  EXPECT_EQ(hub.flingoContainer().front().id, "box");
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

// Both sides real players: the controller on side a shows a content group (a picture that may be
// dragged along its top edge, a web page with the menu bar below it) under an X server of its own,
// the actor on side b; the test moves the controller's pointer with xdotool and reads both
// screens.
class FlingoPlayersTest : public ::testing::Test {
 protected:
  // What a player wrote to its log files so far.
  static std::string logOf(const std::filesystem::path& home) {
    std::string text;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(home / "state" / "Logs", ec), end; !ec && it != end; it.increment(ec)) {
      std::ifstream in(it->path(), std::ios::binary);
      text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return text;
  }
  bool logged(const char* side, const char* text) const {
    return logOf(home.path() / side).find(text) != std::string::npos;
  }
  // The controller's content group "flpair": one slide for good with the picture near the top
  // edge and the page over the lower half; and the page, plain blue, on side a's site.
  void writeContent() {
    const auto root = home.path() / "ctl" / "data" / "live" / "flpair";
    const std::string page = "http://" + env("DNSSD_ADDR_A") + ":8081/page.html";
    const std::string calculated = R"(durationtype="calculated" loop="false")";
    write(root / "index.xml", node("playlist", "flpair", calculated, import("channel.xml")));
    write(root / "channel.xml", node("group", "flpair-channel", calculated, import("program.xml")));
    write(root / "program.xml", node("group", "flpair-program", calculated, import("timeline.xml")));
    write(root / "timeline.xml",
          node("group", "flpair-timeline", R"(durationtype="calculated" loop="true" leading="true")",
               import("slides/slide.xml")));
    write(root / "slides" / "slide.xml",
          node("group", "flpair-slide", R"(durationtype="infinite" loop="false")",
               content("flpair-picture", R"( draggable="true")", R"(x="0.4" y="0.02" z="1" width="0.2" height="0.2")",
                       R"(<data type="image" media_file="red.png"/>)") +
                   content("flpair-page", "", R"(x="0" y="0.5" z="0" width="1" height="0.5")",
                           R"(<data type="website" url=")" + page + R"(" menubar="true"/>)")));
    QImage red(64, 64, QImage::Format_RGB32);
    red.fill(Qt::red);
    std::filesystem::create_directories(root / "media");
    red.save(QString::fromStdString((root / "media" / "red.png").string()));
    write(root / "media" / "red.meta", R"(<media uuid="red" filename="red.png" mediatype="image"/>)");
    write(home.path() / "site" / "page.html", "<html><body style='margin:0;background:#0000ff'></body></html>");
  }

  void SetUp() override {
    if (env("DNSSD_NS_B").empty()) GTEST_SKIP() << "needs the namespaces of tests/support/with-dns-sd-pair";
    writeContent();
    ASSERT_TRUE(spinUntil([&] { return site_.answers(); }, 30000));
    ASSERT_TRUE(actorScreen_.start()) << actorScreen_.output().toStdString();
    ASSERT_TRUE(controllerScreen_.start()) << controllerScreen_.output().toStdString();
    actor_ = startPlayer('b', home.path() / "act", actorScreen_.display(),
                         R"({"flingoType":"actor","RegisteredBefore":true})", "PAIR-ACTOR");
    controller_ = startPlayer('a', home.path() / "ctl", controllerScreen_.display(),
                              R"({"flingoType":"controller","RegisteredBefore":true,"enableFlingoTouchpad":true,)"
                              R"("selectedFlingoScreen":")" +
                                  env("DNSSD_ADDR_B") + R"("})",
                              "PAIR-CONTROLLER");
    // The controller has found the actor and is connected to it, and shows its picture.
    ASSERT_TRUE(spinUntil([&] { return logged("ctl", "Bonjour add") && logged("ctl", "established"); }, 120000))
        << logOf(home.path() / "ctl") << logOf(home.path() / "act");
    ASSERT_TRUE(spinUntil([&] { return reddish(controllerScreen_.shot(), 0.5, 0.12); }, 60000))
        << controller_->output().toStdString();
  }

  // The controller's pointer, in fractions of its screen.
  bool xdotool(const QStringList& args) {
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("DISPLAY", ":" + QString::number(controllerScreen_.display()));
    p.setProcessEnvironment(e);
    p.start("xdotool", args);
    return p.waitForFinished(30000) && p.exitCode() == 0;
  }
  QString px(double f, int size) const { return QString::number(static_cast<int>(f * size)); }
  bool moveTo(double fx, double fy) { return xdotool({"mousemove", px(fx, kWidth), px(fy, kHeight)}); }

  static constexpr int kWidth = 1280;
  static constexpr int kHeight = 720;
  testing::TempDir home;
  MediaServer site_{home.path() / "site"};
  SideScreen actorScreen_{'b', home.path(), "640x360"};
  SideScreen controllerScreen_{'a', home.path(), QString("%1x%2").arg(kWidth).arg(kHeight)};
  std::unique_ptr<Side> actor_;
  std::unique_ptr<Side> controller_;
};

bool bluish(const QImage& image, double fx, double fy) {
  if (image.isNull()) return false;
  const QColor c =
      image.pixelColor(static_cast<int>(fx * (image.width() - 1)), static_cast<int>(fy * (image.height() - 1)));
  return c.blue() > 200 && c.red() < 60 && c.green() < 60;
}

TEST_F(FlingoPlayersTest, APictureDraggedOffTheTopEdgeAndTheMenuBarsHandOversShowOnTheActor) {
  // Taken near its lower edge and pushed up against the top of the screen: more than three
  // quarters of it lie above the edge, at the middle of the width.
  ASSERT_TRUE(moveTo(0.5, 0.2));
  ASSERT_TRUE(xdotool({"mousedown", "1"}));
  for (double y : {0.17, 0.13, 0.09, 0.05, 0.02, 0.0}) ASSERT_TRUE(moveTo(0.5, y));
  ASSERT_TRUE(xdotool({"mouseup", "1"}));
  EXPECT_TRUE(spinUntil([&] { return reddish(actorScreen_.shot(), 0.5, 0.5); }, 60000))
      << controller_->output().toStdString() << actor_->output().toStdString();
  EXPECT_TRUE(spinUntil([&] { return logged("ctl", "is shown on the peer"); }, 30000)) << logOf(home.path() / "ctl");

  // The bar along the page's top: h = 0.055 of the page's 360 points, wide (3.5 h < 0.2 w), its
  // boxes 3.5 h wide and 0.2 h apart after a padding of 0.015 w.
  const double h = 0.055 * kHeight * 0.5;
  const double barY = (kHeight * 0.5 + h / 2) / kHeight;
  auto boxCentre = [&](int i) { return (kWidth * 0.015 + i * (3.5 * h + 0.2 * h) + 1.75 * h) / kWidth; };
  // The page's picture.
  ASSERT_TRUE(moveTo(boxCentre(1), barY));
  ASSERT_TRUE(xdotool({"click", "1"}));
  EXPECT_TRUE(spinUntil([&] { return bluish(actorScreen_.shot(), 0.5, 0.5); }, 60000))
      << controller_->output().toStdString() << actor_->output().toStdString();
  // The page's address: the actor opens it from the controller's site.
  const QByteArray fetch = QByteArray::fromStdString(env("DNSSD_ADDR_B") + " - - ");
  EXPECT_FALSE(site_.output().contains(fetch));
  ASSERT_TRUE(moveTo(boxCentre(2), barY));
  ASSERT_TRUE(xdotool({"click", "1"}));
  EXPECT_TRUE(spinUntil([&] { return site_.output().contains(fetch); }, 60000))
      << site_.output().toStdString() << actor_->output().toStdString();
}

}  // namespace
}  // namespace oblanto
