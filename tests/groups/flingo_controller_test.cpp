#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QHostInfo>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>
#include <cstdlib>
#include <deque>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

#include "base/encoding.h"
#include "base/settings/settings.h"
#include "groups/flingo_hub.h"
#include "support/event_loop_wait.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

// The controller's side of the hand-over in a network namespace of its own: a peer's local API on
// 127.0.0.1 that records every request and answers as told, and socat as the peer's discovery
// listener at the far end of the connection to the selected screen. The peer's API listens on a
// port of its own: on the player's port an address of this machine is the player itself.

namespace oblanto {
namespace {

using nlohmann::json;
using testing::spinUntil;

// One HTTP request as the peer received it.
struct Received {
  std::string method, path, authorization;
  std::string body;
  json object() const { return json::parse(body, nullptr, false); }
};

// What the peer's API answers next; `hold` keeps the connection open without a word, `close`
// ends it at once, `deferred` keeps the answer until releaseDeferred(), `announcedExtra` announces
// that many bytes more than the body has.
struct Answer {
  int status = 200;
  std::string body = "{}";
  bool hold = false;
  bool close = false;
  bool deferred = false;
  std::size_t announcedExtra = 0;
};

constexpr quint16 kPeerApiPort = 18005;

class FakePeerApi : public QObject {
 public:
  explicit FakePeerApi(quint16 port = kPeerApiPort) {
    listening = server_.listen(QHostAddress::Any, port);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (auto* socket = server_.nextPendingConnection()) {
        auto buffer = std::make_shared<std::string>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
          buffer->append(socket->readAll().toStdString());
          answerIfComplete(*socket, *buffer);
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }

  bool listening = false;
  std::vector<Received> requests;
  std::deque<Answer> answers;
  std::map<std::string, Answer> byPath;  // the answer of every request to a path

  std::vector<Received> to(const std::string& path) const {
    std::vector<Received> out;
    for (const auto& r : requests)
      if (r.path == path) out.push_back(r);
    return out;
  }
  bool waitFor(const std::string& path, std::size_t count = 1) {
    return spinUntil([&] { return to(path).size() >= count; }, 30000);
  }
  void releaseDeferred() {
    for (auto& [socket, reply] : deferred_) {
      if (!socket) continue;
      socket->write(reply.data(), static_cast<qint64>(reply.size()));
      socket->disconnectFromHost();
    }
    deferred_.clear();
  }

 private:
  void answerIfComplete(QTcpSocket& socket, std::string& buffer) {
    const auto end = buffer.find("\r\n\r\n");
    if (end == std::string::npos) return;
    const std::string head = buffer.substr(0, end);
    std::smatch m;
    std::size_t length = 0;
    if (std::regex_search(head, m, std::regex("[Cc]ontent-[Ll]ength: *([0-9]+)"))) length = std::stoul(m[1]);
    if (buffer.size() < end + 4 + length) return;
    Received r;
    std::regex_search(head, m, std::regex("^([A-Z]+) ([^ ?]+)"));
    r.method = m[1];
    r.path = m[2];
    if (std::regex_search(head, m, std::regex("[Aa]uthorization: *([^\r\n]*)"))) r.authorization = m[1];
    r.body = buffer.substr(end + 4, length);
    buffer.erase(0, end + 4 + length);
    requests.push_back(r);
    Answer a;
    if (byPath.contains(r.path)) {
      a = byPath[r.path];
    } else if (!answers.empty()) {
      a = answers.front();
      answers.pop_front();
    }
    if (a.hold) return;
    if (a.close) {
      socket.abort();
      return;
    }
    const std::string reply = "HTTP/1.1 " + std::to_string(a.status) + " X\r\nContent-Type: application/json\r\n" +
                              "Content-Length: " + std::to_string(a.body.size() + a.announcedExtra) +
                              "\r\nConnection: close\r\n\r\n" + a.body;
    if (a.deferred) {
      deferred_.emplace_back(&socket, reply);
      return;
    }
    socket.write(reply.data(), static_cast<qint64>(reply.size()));
    socket.disconnectFromHost();
  }

  QTcpServer server_;
  std::vector<std::pair<QPointer<QTcpSocket>, std::string>> deferred_;
};

// The peer's discovery listener as socat: it runs `script` (a shell command whose output goes to
// the controller and whose input is what the controller sends) for one connection. The case fails
// at once when socat does not listen.
class SocatPeer {
 public:
  SocatPeer(quint16 port, const QString& script, const QStringList& options = {}, const QString& listenOptions = {}) {
    // A listener still on the port would take this one's connections, and socat could not bind it.
    if (!spinUntil([port] { return !listeningOn(port); }, 30000)) {
      ADD_FAILURE() << "port " << port << " is still taken by an earlier listener";
      return;
    }
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A group of its own, ended whole: socat's shell and what it runs would keep the connection.
    // Tied to the test, which may end without its destructors.
    process_.setChildProcessModifier([] {
      ::setpgid(0, 0);
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    process_.start("socat", options + QStringList{"TCP-LISTEN:" + QString::number(port) + ",bind=127.0.0.1,reuseaddr" +
                                                      listenOptions,
                                                  "SYSTEM:" + script});
    if (!process_.waitForStarted(10000)) {
      ADD_FAILURE() << "socat did not start: " << process_.errorString().toStdString();
      return;
    }
    group_ = static_cast<pid_t>(process_.processId());
    // A probe connection would be taken for the controller's: the kernel's table tells instead.
    if (!spinUntil([&] { return listeningOn(port) || finished(); }, 30000) || finished())
      ADD_FAILURE() << "socat does not listen on port " << port;
  }
  ~SocatPeer() {
    if (group_ > 0) ::kill(-group_, SIGKILL);
    if (process_.state() != QProcess::NotRunning) process_.waitForFinished(5000);
  }
  bool finished() const { return process_.state() == QProcess::NotRunning; }
  static bool listeningOn(quint16 port) {
    QFile tcp("/proc/net/tcp");
    if (!tcp.open(QIODevice::ReadOnly)) return false;
    const QString needle = QString(":%1 00000000:0000 0A").arg(port, 4, 16, QChar('0')).toUpper();
    return QString::fromLatin1(tcp.readAll()).toUpper().contains(needle);
  }

 private:
  QProcess process_;
  pid_t group_ = 0;
};

std::string placedAnswer(const std::string& id, json extra = json::object()) {
  json answer{{"inContainer", false}, {"x", 0.25}, {"y", 0.25},      {"width", 0.5},
              {"height", 0.5},        {"id", id},  {"type", "image"}};
  answer.update(extra);
  return answer.dump();
}

ScreenModel screenAt(const std::string& ip, quint16 port, const std::string& serial = "S1") {
  ScreenModel s;
  s.ip = ip;
  s.name = "peer " + serial;
  s.serial = serial;
  s.endpoint = ServiceEndpoint{"peer", ip, port, 1};
  return s;
}

class FlingoControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("OBLANTO_NO_NETNS")) GTEST_SKIP() << "needs a network namespace of its own";
    ASSERT_TRUE(peer.listening);
    settings::flingoType.set("controller");
    settings::enableFlingoTouchpad.set(true);
    settings::flingoIPTop.set("127.0.0.1");
  }

  // Something the peer surely receives after what came before: the requests before it have
  // arrived by then.
  void marker() {
    const auto before = peer.to("/control").size();
    hub.sendControl("MARK", "play", std::nullopt);
    ASSERT_TRUE(peer.waitFor("/control", before + 1));
  }

  testing::TempDir home;
  testing::ScopedEnv homeEnv{"OBLANTO_HOME", home.path().string()};
  FakePeerApi peer;
  FlingoHub hub{FlingoHub::Options{"OWN", std::nullopt, kPeerApiPort}};
};

// On the player's own port, a peer that is this machine is this player: nothing is sent there, and
// the call fails as one to a peer that cannot be reached.
TEST_F(FlingoControllerTest, AnAddressOfThisMachineIsNoPeer) {
  FakePeerApi own(kPlayerApiPort);
  ASSERT_TRUE(own.listening);
  FlingoHub player{FlingoHub::Options{"OWN", std::nullopt}};
  const std::string hostName = QHostInfo::localHostName().toStdString();
  testing::LogLines log;
  for (const std::string& address :
       {std::string("127.0.0.1"), std::string("0.0.0.0"), std::string("0.1.2.3"), std::string("localhost"), hostName}) {
    SCOPED_TRACE(address);
    settings::flingoIPTop.set(address);
    std::optional<bool> sent;
    player.send(FlingoType::image, json{{"url", "http://example.org/a.png"}}, ScreenRegion::Top, true,
                [&](bool ok) { sent = ok; });
    ASSERT_TRUE(spinUntil([&] { return sent.has_value(); }, 30000));
    EXPECT_FALSE(*sent);
    EXPECT_EQ(log.count("Flingo: " + address + " is this player itself; nothing is sent there"), 1) << log.text();
    bool cleared = false;
    player.clearFlingo(std::nullopt, true, [&] { cleared = true; });
    ASSERT_TRUE(spinUntil([&] { return cleared; }, 30000));
  }
  EXPECT_TRUE(own.requests.empty());
}

TEST_F(FlingoControllerTest, AMediaFileIsHandedOverByReferenceAndItsAnswerBecomesAnItem) {
  settings::flingoIPLeft.set("127.0.0.1");
  peer.answers.push_back({200, placedAnswer("FLINGO-A", {{"content", "cg1"}, {"media", "m1"}})});
  hub.flingo("cg1", "m1", MediaTypeEnum::IMAGE, ScreenRegion::Left);
  ASSERT_TRUE(peer.waitFor("/flingo"));
  const json sent = peer.to("/flingo")[0].object();
  // No screen is selected: the region's own address, and its word as the container.
  EXPECT_EQ(sent, (json{{"content", "cg1"},
                        {"media", "m1"},
                        {"host", "127.0.0.1"},
                        {"container", "left"},
                        {"type", "image"},
                        {"add", true},
                        {"infinite", true},
                        {"finished", true}}))
      << sent.dump();
  ASSERT_TRUE(spinUntil([&] { return hub.flingoedComponents().size() == 1; }, 10000));
  EXPECT_TRUE(hub.enableFlingoRemote());
  EXPECT_EQ(hub.selectedFlingo(), hub.flingoedComponents()[0]);

  // The same media again: the newer item replaces the older, which the peer is told to stop.
  peer.answers.push_back({200, placedAnswer("FLINGO-B", {{"content", "cg1"}, {"media", "m1"}})});
  hub.flingo("cg1", "m1", MediaTypeEnum::IMAGE, ScreenRegion::Top);
  ASSERT_TRUE(peer.waitFor("/control"));
  EXPECT_EQ(peer.to("/control")[0].object(), (json{{"id", "FLINGO-A"}, {"task", "stop"}}));
  ASSERT_EQ(hub.flingoedComponents().size(), 1);
  EXPECT_EQ(hub.flingoedComponents()[0]->id(), "FLINGO-B");
}

// The peer fetches the media from the address in "host": this player's own IPv4 address on the way
// to the peer, whether the peer is set by address or by host name.
TEST_F(FlingoControllerTest, TheHostIsThisPlayersOwnAddressHoweverThePeerIsNamed) {
  for (const char* peerName : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(peerName);
    settings::flingoIPLeft.set(peerName);
    const auto before = peer.to("/flingo").size();
    peer.answers.push_back({200, placedAnswer("FLINGO-H", {{"content", "cg1"}, {"media", "m1"}})});
    hub.flingo("cg1", "m1", MediaTypeEnum::IMAGE, ScreenRegion::Left);
    ASSERT_TRUE(peer.waitFor("/flingo", before + 1));
    EXPECT_EQ(peer.to("/flingo").back().object()["host"], "127.0.0.1") << peer.to("/flingo").back().body;
  }
}

TEST_F(FlingoControllerTest, NothingLeavesForTheWrongRoleAnAudioFileOrAnAddressThatIsNoHost) {
  testing::LogLines log;
  for (const char* role : {"actor", "off"}) {
    settings::flingoType.set(role);
    hub.flingoImage("JPEG");
    hub.clearFlingo(std::nullopt, true);
  }
  settings::flingoType.set("controller");
  hub.flingo("cg", "song", MediaTypeEnum::AUDIO, ScreenRegion::Top);
  hub.flingo("cg", "none", MediaTypeEnum::NONE, ScreenRegion::Top);
  // A web page only by http or https.
  hub.flingoWebsite("file:///etc/passwd", std::nullopt);
  hub.flingoWebsite("javascript:alert(1)", std::nullopt);
  marker();
  settings::flingoIPTop.set("127.0.0.1/evil");
  hub.flingoImage("JPEG");
  settings::flingoIPTop.set("user@127.0.0.1");
  hub.flingoImage("JPEG");
  settings::flingoIPTop.set("127.0.0.1");
  hub.flingoWebsite("https://example.org/page", std::string("PIC"));
  ASSERT_TRUE(peer.waitFor("/flingo"));
  marker();
  ASSERT_EQ(peer.to("/flingo").size(), 1u);
  EXPECT_EQ(peer.to("/flingo")[0].object()["url"], "https://example.org/page");
  EXPECT_EQ(peer.to("/flingo")[0].object()["data"], encodeBase64("PIC"));
  EXPECT_TRUE(peer.to("/clearFlingo").empty());
  EXPECT_EQ(log.count("cannot flingo type: audio"), 1);
  EXPECT_EQ(log.count("cannot flingo type: none"), 1);
}

TEST_F(FlingoControllerTest, AnErrorStatusIsAFailure) {
  // A 500 whose body reads like a placement is no hand-over.
  peer.answers.push_back({500, placedAnswer("FLINGO-X")});
  bool done = false, ok = true;
  hub.send(FlingoType::image, json{{"data", encodeBase64("JPEG")}}, ScreenRegion::Top, true, [&](bool o) {
    done = true;
    ok = o;
  });
  ASSERT_TRUE(spinUntil([&] { return done; }, 30000));
  EXPECT_FALSE(ok);
  EXPECT_TRUE(hub.flingoedComponents().isEmpty());
  EXPECT_FALSE(hub.enableFlingoRemote());

  // A failed clear keeps the lists; one that worked empties the items' list and keeps the lines'.
  peer.answers.push_back({200, placedAnswer("FLINGO-1")});
  peer.answers.push_back({200, placedAnswer("DRAW-1", {{"type", "line"}, {"finished", true}})});
  hub.flingoImage("A");
  hub.flingoImage("B");
  ASSERT_TRUE(spinUntil(
      [&] { return hub.flingoedComponents().size() == 1 && hub.flingoedLineComponents().size() == 1; }, 30000));
  peer.answers.push_back({500, "{}"});
  hub.clearFlingo(std::nullopt, true);
  ASSERT_TRUE(peer.waitFor("/clearFlingo"));
  marker();
  EXPECT_EQ(peer.to("/clearFlingo")[0].object(), (json{{"force", true}}));
  EXPECT_EQ(hub.flingoedComponents().size(), 1);
  hub.clearFlingo(std::string("127.0.0.1"), false);
  ASSERT_TRUE(spinUntil([&] { return hub.flingoedComponents().isEmpty(); }, 30000));
  ASSERT_EQ(hub.flingoedLineComponents().size(), 1);
  EXPECT_EQ(hub.flingoedLineComponents()[0]->id(), "DRAW-1");

  // A screenshot with an error status is none; a good one its bytes.
  peer.byPath["/getScreenShot"] = {503, "busy"};
  std::optional<std::optional<QByteArray>> shot;
  hub.getScreenShot([&](std::optional<QByteArray> bytes) { shot = bytes; });
  ASSERT_TRUE(spinUntil([&] { return shot.has_value(); }, 30000));
  EXPECT_FALSE(*shot);
  peer.byPath["/getScreenShot"] = {200, "\xff\xd8JPEG"};
  shot.reset();
  hub.getScreenShot([&](std::optional<QByteArray> bytes) { shot = bytes; });
  ASSERT_TRUE(spinUntil([&] { return shot.has_value(); }, 30000));
  EXPECT_EQ(**shot, QByteArray("\xff\xd8JPEG"));
}

TEST_F(FlingoControllerTest, BadAnswersMakeNoItem) {
  testing::LogLines log;
  const std::string noHeight =
      json{{"inContainer", false}, {"x", 0}, {"y", 0}, {"width", 1}, {"id", "I"}, {"type", "image"}}.dump();
  for (const std::string& body : {std::string("not json"), std::string("[1,2]"),
                                  placedAnswer("I", {{"inContainer", true}}), json{{"x", 0}}.dump()}) {
    peer.answers.push_back({200, body});
    bool done = false;
    hub.send(FlingoType::image, json::object(), ScreenRegion::Top, true, [&](bool) { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done; }, 30000)) << body;
    EXPECT_FALSE(hub.enableFlingoRemote()) << body;
  }
  EXPECT_TRUE(hub.flingoedComponents().isEmpty());
  {
    // A whole placement whose length says 100 bytes more: the answer ended short of it.
    peer.answers.push_back({.body = placedAnswer("CUT", {{"content", "cg1"}, {"media", "m1"}}), .announcedExtra = 100});
    bool cutDone = false;
    hub.send(FlingoType::image, json::object(), ScreenRegion::Top, true, [&](bool) { cutDone = true; });
    ASSERT_TRUE(spinUntil([&] { return cutDone; }, 30000));
    EXPECT_FALSE(hub.enableFlingoRemote());
    EXPECT_TRUE(hub.flingoedComponents().isEmpty());
  }
  // Placement missing: logged whole, and the remote opens without an item.
  peer.answers.push_back({200, noHeight});
  bool done = false;
  hub.send(FlingoType::image, json::object(), ScreenRegion::Top, true, [&](bool) { done = true; });
  ASSERT_TRUE(spinUntil([&] { return done; }, 30000));
  EXPECT_TRUE(hub.enableFlingoRemote());
  EXPECT_TRUE(hub.flingoedComponents().isEmpty());
  EXPECT_EQ(log.count("Flingo: {\"id\":\"I\""), 1) << log.text();
  // Data that is no base64 still places an item, without bytes.
  peer.answers.push_back({200, placedAnswer("B64", {{"data", "%%%"}})});
  hub.flingoImage("X");
  ASSERT_TRUE(spinUntil([&] { return hub.flingoedComponents().size() == 1; }, 30000));
  EXPECT_TRUE(hub.flingoedComponents()[0]->data().isEmpty());
}

TEST_F(FlingoControllerTest, ThePositionGoesBeforeTheMirrorWithItsSize) {
  peer.answers.push_back({200, placedAnswer("FLINGO-P", {{"mirror_x", 1}, {"mirror_y", 0}})});
  hub.flingoImage("X");
  ASSERT_TRUE(spinUntil([&] { return hub.flingoedComponents().size() == 1; }, 30000));
  FlingoedComponent* item = hub.flingoedComponents()[0];
  item->setPlacement(0.1, 0.2, 0.3, 0.4);
  hub.sendPositionAndMirror(item);
  ASSERT_TRUE(peer.waitFor("/control", 2));
  const auto controls = peer.to("/control");
  EXPECT_EQ(
      controls[0].object(),
      (json{{"id", "FLINGO-P"}, {"task", "position"}, {"param", {{"x", 0.1}, {"y", 0.2}, {"w", 0.3}, {"h", 0.4}}}}));
  EXPECT_EQ(
      controls[1].object(),
      (json{{"id", "FLINGO-P"}, {"task", "mirror"}, {"param", {{"x", 1.0}, {"y", 0.0}, {"w", 0.3}, {"h", 0.4}}}}));
}

TEST_F(FlingoControllerTest, ContainersIdentificationAndTheBackdrop) {
  peer.byPath["/getFlingoContainer"] = {200, R"({"c2": "beta", "c1": "Alpha"})"};
  hub.setSelectedFlingoScreen(ScreenModel{"127.0.0.1", std::nullopt, "peer", PlayerType::macOs, "S", std::nullopt});
  EXPECT_EQ(settings::selectedFlingoScreen.get(), "127.0.0.1");
  ASSERT_TRUE(spinUntil([&] { return hub.flingoContainer().size() == 2; }, 30000));
  EXPECT_EQ(hub.flingoContainer()[0].name, "Alpha");
  hub.setSelectedFlingoContainer("c2");
  // A chosen container names the target of a hand-over to the selected screen.
  hub.flingoImage("X");
  ASSERT_TRUE(peer.waitFor("/flingo"));
  EXPECT_EQ(peer.to("/flingo")[0].object()["container"], "c2");

  // A peer that fails to answer, or answers something else, offers no container: the list and
  // the choice are emptied.
  const std::pair<int, const char*> failures[] = {{500, R"({"c2": "beta"})"}, {200, R"({"c2": "beta", "c3": 3})"}};
  for (const auto& [status, body] : failures) {
    SCOPED_TRACE(body);
    peer.byPath["/getFlingoContainer"] = {200, R"({"c2": "beta", "c1": "Alpha"})"};
    hub.getContainer();
    ASSERT_TRUE(spinUntil([&] { return hub.flingoContainer().size() == 2; }, 30000));
    hub.setSelectedFlingoContainer("c2");
    peer.byPath["/getFlingoContainer"] = {status, body};
    hub.getContainer();
    ASSERT_TRUE(spinUntil([&] { return hub.flingoContainer().empty(); }, 30000));
    EXPECT_EQ(hub.selectedFlingoContainer(), "");
  }

  // Two screens on the loopback: each is asked with its place in the list.
  const ServiceEndpoint a{"a", "127.0.0.1", 1, 1};
  const ServiceEndpoint b{"b", "127.0.0.2", 1, 1};
  hub.setScreen({{"serial", "SB"}, {"name", "beta"}, {"type", "macos_player"}, {"host", "hb"}, {"ip", "127.0.0.2"}}, b);
  hub.setScreen({{"serial", "SA"}, {"name", "Alpha"}, {"type", "macos_player"}, {"host", "ha"}, {"ip", "127.0.0.1"}},
                a);
  ASSERT_EQ(hub.screenCount(), 2);
  hub.activateIdentification();
  ASSERT_TRUE(peer.waitFor("/identifyScreen", 2));
  std::set<std::string> bodies;
  for (const auto& r : peer.to("/identifyScreen")) bodies.insert(r.body);
  EXPECT_EQ(bodies, (std::set<std::string>{R"({"id":1})", R"({"id":2})"}));

  hub.drawingVars().setBackground(FlingoBackgrounds::white);
  ASSERT_TRUE(peer.waitFor("/flingoBackground"));
  EXPECT_EQ(peer.to("/flingoBackground")[0].object(), (json{{"background", "white"}}));
  EXPECT_EQ(hub.background(), FlingoBackgrounds::white);
}

TEST_F(FlingoControllerTest, AClearWhoseAnswerComesLateKeepsTheItemsHandedOverMeanwhile) {
  peer.answers.push_back({200, placedAnswer("BEFORE")});
  hub.flingoImage("A");
  ASSERT_TRUE(spinUntil([&] { return hub.flingoedComponents().size() == 1; }, 30000));
  peer.byPath["/clearFlingo"] = {200, "{}", false, false, true};
  bool cleared = false;
  hub.clearFlingo(std::nullopt, true, [&] { cleared = true; });
  ASSERT_TRUE(peer.waitFor("/clearFlingo"));
  // The peer has cleared; what it is handed now it shows, while the clear's answer is on its way.
  peer.answers.push_back({200, placedAnswer("AFTER")});
  hub.flingoImage("B");
  ASSERT_TRUE(spinUntil([&] { return hub.flingoedComponents().size() == 2; }, 30000));
  peer.releaseDeferred();
  ASSERT_TRUE(spinUntil([&] { return cleared; }, 30000));
  ASSERT_EQ(hub.flingoedComponents().size(), 1);
  EXPECT_EQ(hub.flingoedComponents()[0]->id(), "AFTER");
  EXPECT_EQ(hub.selectedFlingo(), hub.flingoedComponents()[0]);
}

TEST_F(FlingoControllerTest, APeerSecretGoesAlongAsTheBearer) {
  settings::peerSecret.set("s3cret");
  hub.sendControl("I", "pause", std::nullopt);
  ASSERT_TRUE(peer.waitFor("/control"));
  EXPECT_EQ(peer.to("/control")[0].authorization, "Bearer s3cret");
}

TEST_F(FlingoControllerTest, SimpleHandOversReachOnlyDiscoveredScreens) {
  testing::LogLines log;
  hub.simpleFlingo("127.0.0.1", FlingoType::image, std::nullopt, std::string("PIC"));
  marker();
  EXPECT_TRUE(peer.to("/flingo").empty());
  EXPECT_EQ(log.count("is no screen found by discovery"), 1);
  hub.setScreen({{"serial", "SA"}, {"name", "A"}, {"type", "macos_player"}, {"host", "ha"}, {"ip", "127.0.0.1"}},
                ServiceEndpoint{"a", "127.0.0.1", 1, 1});
  hub.simpleFlingo("127.0.0.1", FlingoType::image, std::string("http://x/a.png"), std::string("PIC"));
  ASSERT_TRUE(peer.waitFor("/flingo"));
  EXPECT_EQ(peer.to("/flingo")[0].object(), (json{{"type", "image"}, {"data", encodeBase64("PIC")}}));
}

// --- The connection to the selected screen.

class FlingoConnectionTest : public FlingoControllerTest {
 protected:
  static constexpr quint16 kPort = 9311;
  void select() {
    hub.setSelectedFlingoScreen(screenAt("127.0.0.1", kPort));
    ASSERT_TRUE(spinUntil([&] { return hub.connectionReady(); }, 30000));
  }
  std::string file(const char* name) { return (home.path() / name).string(); }
  std::string readFile(const std::string& path) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
  }
  void write(const std::string& path, const std::string& text) {
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), static_cast<qint64>(text.size()));
  }
};

TEST_F(FlingoConnectionTest, UnfinishedLinesAndControlsTakeTheConnectionWithTheSecret) {
  settings::peerSecret.set("s3cret");
  const std::string received = file("received");
  SocatPeer socat(kPort, QString::fromStdString("cat > " + received));
  select();
  Line line = Line::make();
  line.points = {{10, 10}, {20, 20}};
  line.updateFrame(100);
  hub.flingoLine(line, 100, 100, false);
  hub.sendControl("I", "pause", std::nullopt);
  hub.flingoLine(line, 100, 100, true);  // the finished line over HTTP
  ASSERT_TRUE(peer.waitFor("/flingo"));
  EXPECT_FALSE(peer.to("/flingo")[0].object().contains("method"));
  EXPECT_EQ(peer.to("/flingo")[0].object()["finished"], true);
  std::vector<json> messages;
  ASSERT_TRUE(spinUntil(
      [&] {
        messages.clear();
        const std::string text = readFile(received);
        for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
          messages.push_back(json::parse(text.substr(at, end - at), nullptr, false));
        return messages.size() == 2;
      },
      30000));
  EXPECT_EQ(messages[0]["method"], "flingo");
  EXPECT_EQ(messages[0]["finished"], false);
  EXPECT_EQ(messages[0]["type"], "line");
  EXPECT_EQ(messages[0]["secret"], "s3cret");
  EXPECT_EQ(messages[1], (json{{"id", "I"}, {"task", "pause"}, {"method", "control"}, {"secret", "s3cret"}}));
  EXPECT_TRUE(peer.to("/control").empty());
}

TEST_F(FlingoConnectionTest, AnswersOnTheConnectionAreFramedWhateverTheirCuts) {
  // A 200 kB answer, beyond the size from which a message leaves in the buffer itself, written a
  // byte at a time, then two answers in one write. (Each byte is a write of the peer and a read of
  // the player: 2 MB took 55 s of a loaded machine and more than two minutes of a busier one.)
  const std::string big = placedAnswer("BIG", {{"data", encodeBase64(std::string(150000, 'J'))}}) + "\r\n";
  write(file("big"), big);
  {
    SocatPeer socat(kPort, QString::fromStdString("cat " + file("big") + "; sleep 30"), {"-b", "1"});
    select();
    ASSERT_TRUE(spinUntil([&] { return hub.flingoedComponents().size() == 1; }, 120000));
    EXPECT_EQ(hub.flingoedComponents()[0]->data().size(), 150000);
  }
  hub.clearAll();
  hub.setSelectedFlingoScreen(std::nullopt);
  write(file("two"), placedAnswer("ONE") + "\r\n\r\n" + placedAnswer("TWO") + "\r\n" + "{\"cut\": ");
  SocatPeer socat(kPort, QString::fromStdString("cat " + file("two") + "; sleep 30"));
  select();
  ASSERT_TRUE(spinUntil([&] { return hub.flingoedComponents().size() == 2; }, 30000));
  EXPECT_EQ(hub.flingoedComponents()[0]->id(), "ONE");
  EXPECT_EQ(hub.flingoedComponents()[1]->id(), "TWO");
}

TEST_F(FlingoConnectionTest, APeerThatGoesAwayIsTriedAgainWithGrowingPauses) {
  testing::LogLines log;
  {
    // Closing at once, three times over: every try fails, and the pauses double.
    SocatPeer socat(kPort, "true", {});
    hub.setSelectedFlingoScreen(screenAt("127.0.0.1", kPort));
    ASSERT_TRUE(spinUntil([&] { return log.count("trying again in") >= 3; }, 60000)) << log.text();
  }
  const std::string text = log.text();
  EXPECT_NE(text.find("trying again in 1000 ms"), std::string::npos) << text;
  EXPECT_NE(text.find("trying again in 2000 ms"), std::string::npos) << text;
  EXPECT_NE(text.find("trying again in 4000 ms"), std::string::npos) << text;
  // A reset in the middle of an answer: the half is dropped, and the next connection works.
  write(file("half"), placedAnswer("HALF").substr(0, 40));
  {
    SocatPeer reset(kPort, QString::fromStdString("cat " + file("half")), {}, ",linger=0");
    ASSERT_TRUE(spinUntil([&] { return reset.finished(); }, 60000));
  }
  const std::string received = file("received");
  SocatPeer back(kPort, QString::fromStdString("cat > " + received));
  ASSERT_TRUE(spinUntil([&] { return hub.connectionReady(); }, 60000));
  EXPECT_TRUE(hub.flingoedComponents().isEmpty());
  hub.sendControl("I", "play", std::nullopt);
  ASSERT_TRUE(spinUntil([&] { return readFile(received).find("\"task\":\"play\"") != std::string::npos; }, 30000));
}

TEST_F(FlingoConnectionTest, ANewSelectionClosesTheOldConnectionFirst) {
  SocatPeer first(kPort, "cat > /dev/null");
  select();
  SocatPeer second(kPort + 1, "cat > /dev/null");
  hub.setSelectedFlingoScreen(screenAt("127.0.0.1", kPort + 1, "S2"));
  // The old peer sees its connection end: its socat is through.
  ASSERT_TRUE(spinUntil([&] { return first.finished(); }, 30000));
  ASSERT_TRUE(spinUntil([&] { return hub.connectionReady(); }, 30000));
  EXPECT_EQ(settings::selectedFlingoScreen.get(), "127.0.0.1");
  hub.setSelectedFlingoScreen(std::nullopt);
  EXPECT_EQ(settings::selectedFlingoScreen.get(), "");
  EXPECT_FALSE(hub.connectionReady());
  ASSERT_TRUE(spinUntil([&] { return second.finished(); }, 30000));
}

// --- The item lists.

FlingoedComponent* item(const std::string& id, FlingoType type = FlingoType::image) {
  return new FlingoedComponent(FlingoComponentsModel(id, std::nullopt, std::nullopt, std::nullopt, type, 0, 0, 1, 1));
}

TEST(FlingoItems, SelectionFollowsTheListsAndTheDrawingSwitch) {
  testing::TempDir home;
  testing::ScopedEnv homeEnv{"OBLANTO_HOME", home.path().string()};
  FlingoHub hub{FlingoHub::Options{"OWN", std::nullopt}};
  auto* a = item("A");
  auto* b = item("B");
  auto* line = item("L", FlingoType::line);
  hub.appendFlingoedComponent(a);
  hub.appendFlingoedComponent(b);
  EXPECT_EQ(hub.selectedFlingo(), b);
  hub.drawingVars().setDrawingActivated(true);
  EXPECT_EQ(hub.selectedFlingo(), nullptr);
  hub.appendFlingoedLineComponent(line);
  EXPECT_EQ(hub.selectedFlingo(), nullptr);  // drawing on: unchanged
  hub.drawingVars().setDrawingActivated(false);
  EXPECT_EQ(hub.selectedFlingo(), line);
  // The last line goes: the last ordinary item is selected.
  hub.removeFlingoedComponent(line);
  EXPECT_EQ(hub.selectedFlingo(), b);
  EXPECT_TRUE(hub.flingoedLineComponents().isEmpty());
  // Removal is by the object, not its id.
  auto* twin = item("A");
  hub.appendFlingoedComponent(twin);
  hub.removeFlingoedComponent(twin);
  ASSERT_EQ(hub.flingoedComponents().size(), 2);
  EXPECT_EQ(hub.flingoedComponents()[0], a);
  hub.clearAll();
  EXPECT_TRUE(hub.flingoedComponents().isEmpty());
  EXPECT_EQ(hub.selectedFlingo(), nullptr);
}

std::vector<std::string> idsOf(const QList<FlingoedComponent*>& list) {
  std::vector<std::string> ids;
  for (const auto* entry : list) ids.push_back(entry->model().id);
  return ids;
}

TEST(FlingoItems, BringingToFrontReordersTheItemsOwnKindOnly) {
  testing::TempDir home;
  testing::ScopedEnv homeEnv{"OBLANTO_HOME", home.path().string()};
  FlingoHub hub{FlingoHub::Options{"OWN", std::nullopt}};
  auto* a = item("A");
  auto* b = item("B", FlingoType::video);
  auto* c = item("C");
  auto* l1 = item("L1", FlingoType::line);
  auto* l2 = item("L2", FlingoType::line);
  for (auto* entry : {a, b, c}) hub.appendFlingoedComponent(entry);
  for (auto* entry : {l1, l2}) hub.appendFlingoedLineComponent(entry);
  int itemChanges = 0;
  int lineChanges = 0;
  QObject::connect(&hub, &FlingoHub::flingoedComponentsChanged, [&] { ++itemChanges; });
  QObject::connect(&hub, &FlingoHub::flingoedLineComponentsChanged, [&] { ++lineChanges; });

  hub.bringToFront(a);
  EXPECT_EQ(hub.selectedFlingo(), a);
  EXPECT_EQ(idsOf(hub.flingoedComponents()), (std::vector<std::string>{"B", "C", "A"}));
  EXPECT_EQ(idsOf(hub.flingoedLineComponents()), (std::vector<std::string>{"L1", "L2"}));
  hub.bringToFront(l1);
  EXPECT_EQ(hub.selectedFlingo(), l1);
  EXPECT_EQ(idsOf(hub.flingoedLineComponents()), (std::vector<std::string>{"L2", "L1"}));
  EXPECT_EQ(idsOf(hub.flingoedComponents()), (std::vector<std::string>{"B", "C", "A"}));
  EXPECT_EQ(itemChanges, 1);
  EXPECT_EQ(lineChanges, 1);
  // Already in front: selected, the list unchanged and not announced again.
  hub.bringToFront(l1);
  EXPECT_EQ(lineChanges, 1);

  // A twin of an id leaves the list when the other comes to the front.
  QPointer<FlingoedComponent> twin = item("B", FlingoType::video);
  hub.appendFlingoedComponent(twin);
  hub.bringToFront(b);
  EXPECT_EQ(idsOf(hub.flingoedComponents()), (std::vector<std::string>{"C", "A", "B"}));
  EXPECT_EQ(hub.flingoedComponents().back(), b);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(twin.isNull());
  hub.bringToFront(nullptr);
  EXPECT_EQ(hub.selectedFlingo(), b);
}

TEST(FlingoItems, ContainersAndTheRemoteSwitch) {
  testing::TempDir home;
  testing::ScopedEnv homeEnv{"OBLANTO_HOME", home.path().string()};
  FlingoHub hub{FlingoHub::Options{"OWN", std::nullopt}};
  hub.setContainers({{"Alpha", "c1"}, {"beta", "c2"}});
  hub.setSelectedFlingoContainer("c2");
  hub.setContainers({{"beta", "c2"}});
  EXPECT_EQ(hub.selectedFlingoContainer(), "c2");
  hub.setContainers({{"Alpha", "c1"}});
  EXPECT_EQ(hub.selectedFlingoContainer(), "");
  hub.setSelectedFlingoContainer("c1");
  hub.resetContainers();
  EXPECT_TRUE(hub.flingoContainer().empty());
  EXPECT_EQ(hub.selectedFlingoContainer(), "");

  for (bool minimized : {true, false}) {
    settings::flingoTouchpadMinimized.set(minimized);
    hub.drawingVars().setTouchpadState(TouchpadState::draw);
    hub.setEnableFlingoRemote(true);
    EXPECT_EQ(hub.drawingVars().touchpadState(), TouchpadState::draw);
    hub.setEnableFlingoRemote(false);
    EXPECT_EQ(hub.drawingVars().touchpadState(), minimized ? TouchpadState::minimized : TouchpadState::default_);
  }
}

}  // namespace
}  // namespace oblanto
