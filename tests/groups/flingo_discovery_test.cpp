/*
 * Drives BonjourService against real DNS-SD daemons in both directions: the record an actor
 * publishes must be seen by avahi-browse on side b, and records published there must arrive in the
 * FlingoHub lists. The fixture supplies a temporary home, a hub and a factory for services. A test
 * sets the role in the settings before it calls start(), then waits with spinUntil for a condition
 * or a deadline. Side b is reached through child processes, and a record there lasts as long as
 * the process that publishes it. Where only the log tells what happened, LogLines counts matching
 * lines.
 */
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>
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

// Runs on side a of two namespaces with private DNS-SD daemons (tests/support/with-dns-sd-pair);
// the peers (avahi-publish, avahi-browse, socat) run on side b.

namespace oblanto {
namespace {

using testing::spinUntil;

// An unset variable gives an empty text, since building a std::string from a null pointer is
// undefined. SetUp relies on this to notice that the namespaces are absent.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A program on side b, with side b's bus.
class SideB {
 public:
  // Builds the arguments for the ip program: netns exec NAME env DBUS_SYSTEM_BUS_ADDRESS=...
  // command. A network namespace does not change the environment, so without the address the avahi
  // tools would use the bus of the test's own process.
  static QStringList wrap(const QStringList& command) {
    QStringList args{"netns", "exec", QString::fromStdString(env("DNSSD_NS_B")), "env",
                     "DBUS_SYSTEM_BUS_ADDRESS=" + QString::fromStdString(env("DNSSD_BUS_B"))};
    return args + command;
  }
  explicit SideB(const QStringList& command) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start("ip", wrap(command));
    process_.waitForStarted(10000);
  }
  ~SideB() { stop(); }
  // Ends it with SIGTERM, so a publisher withdraws its record.
  void stop() {
    // A test may stop a publisher early; the destructor then calls this again without effect.
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(10000)) process_.kill(), process_.waitForFinished(5000);
  }
  QString output() { return QString::fromUtf8(process_.readAll()); }

 private:
  QProcess process_;
};

// Publishes a record on side b until it ends.
std::unique_ptr<SideB> publish(const QString& name, const QStringList& txt, int port = 4000) {
  // Each entry of txt becomes one key=value string of the TXT record. The port is merely
  // announced: no test here opens it on side b.
  QStringList command{"avahi-publish", "-s", name, "_oblanto._tcp", QString::number(port)};
  return std::make_unique<SideB>(command + txt);
}

// What avahi-browse resolves on side b.
QString browseOnB() {
  QProcess p;
  // -r resolves each service, -p prints parsable lines and -t ends once the known services are
  // listed. A resolved service is a line that starts with "=;". waitForFinished blocks this
  // thread, so no Qt events of the service under test are handled until the tool ends.
  p.start("ip", SideB::wrap({"avahi-browse", "-rpt", "_oblanto._tcp"}));
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

class DiscoveryTest : public ::testing::Test {
 protected:
  // GTEST_SKIP in SetUp keeps the test body from running, so without the namespaces every test of
  // this fixture is skipped, also those that need no peer.
  void SetUp() override {
    if (env("DNSSD_NS_B").empty()) GTEST_SKIP() << "needs the namespaces of tests/support/with-dns-sd-pair";
  }

  // The service reads its name, host, address and secret through callbacks; name is captured by
  // value because the parameter is gone by the time they run. Without a handler of its own, a test
  // gets one that answers each message with an empty optional, that is, no reply.
  std::unique_ptr<BonjourService> service(const std::string& serial, const std::string& name,
                                          FlingoPeerListener::Handler handler = nullptr) {
    BonjourService::Options o;
    o.serial = serial;
    o.computerName = [name] { return name; };
    o.hostName = [] { return std::string("side-a-host"); };
    o.ipAddress = [] { return env("DNSSD_ADDR_A"); };
    o.peerSecret = [] { return settings::peerSecret.get(); };
    o.isPeer = [](const QHostAddress& a) { return isPeerAddress(a); };
    if (!handler) handler = [](PeerMessage&&, const QHostAddress&) { return std::optional<PeerReply>(); };
    return std::make_unique<BonjourService>(std::move(o), hub, std::move(handler));
  }

  bool listed(const std::string& serial) {
    for (const auto& s : hub.flingoScreens())
      if (s.serial == serial) return true;
    return false;
  }

  // The order of these members matters: homeEnv needs the path of home, and the hub is built only
  // after OBLANTO_HOME points to the temporary folder. They are destroyed in reverse, so the
  // folder outlives both.
  testing::TempDir home;
  testing::ScopedEnv homeEnv{"OBLANTO_HOME", home.path().string()};
  FlingoHub hub{FlingoHub::Options{"OWN-SERIAL", std::nullopt}};
};

TEST_F(DiscoveryTest, AnActorAdvertisesItsRecord) {
  settings::flingoType.set("actor");
  auto actor = service("SER-A", "Actor One");
  actor->start();
  // The record carries the listener's port, so both must be up before side b is asked.
  ASSERT_TRUE(spinUntil([&] { return actor->advertising() && actor->listener().listening(); }, 10000));
  QString seen;
  ASSERT_TRUE(spinUntil(
      [&] {
        seen = browseOnB();
        return seen.contains("=;");
      },
      60000))
      << seen.toStdString();
  const QString ip = QString::fromStdString(env("DNSSD_ADDR_A"));
  // The parsable output writes a blank in a service name as \032, its decimal code, while the
  // quoted TXT strings keep theirs. That is why the name appears here in two spellings.
  EXPECT_TRUE(seen.contains("Actor\\032One;_oblanto._tcp;local;")) << seen.toStdString();
  EXPECT_TRUE(seen.contains(";" + ip + ";" + QString::number(actor->listener().port()) + ";")) << seen.toStdString();
  for (const QString& pair : {QString("\"serial=SER-A\""), QString("\"name=Actor One\""),
                              QString("\"type=macos_player\""), QString("\"host=side-a-host\""), "\"ip=" + ip + "\""})
    EXPECT_TRUE(seen.contains(pair)) << pair.toStdString() << " in " << seen.toStdString();

  // Withdrawn when the listener stops.
  actor->stopBonjourServer();
  // No other publisher runs in this test, so any resolved line would be the actor's record.
  EXPECT_TRUE(spinUntil([&] { return !browseOnB().contains("=;"); }, 30000));
}

// Side a's ports for a listener narrowed to two, both taken: no port is left to listen on, until
// they are given back. The range comes back as it was.
class TakenPorts {
 public:
  TakenPorts() {
    // Both streams are temporaries: the old range is read before it is overwritten, and the new
    // one is flushed and closed at the end of its statement, before the servers bind.
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low_ >> high_;
    std::ofstream("/proc/sys/net/ipv4/ip_local_port_range") << "40000 40001";
    for (quint16 port : {40000, 40001}) {
      auto server = std::make_unique<QTcpServer>();
      EXPECT_TRUE(server->listen(QHostAddress::Any, port)) << server->errorString().toStdString();
      servers_.push_back(std::move(server));
    }
  }
  // giveBack() frees the ports but leaves the range narrow; only the destructor restores it. Until
  // then a listener that lets the system choose its port gets 40000 or 40001.
  ~TakenPorts() { std::ofstream("/proc/sys/net/ipv4/ip_local_port_range") << low_ << " " << high_; }
  void giveBack() { servers_.clear(); }

 private:
  // Written back as they stand if the range file cannot be opened for reading.
  int low_ = 32768, high_ = 60999;
  std::vector<std::unique_ptr<QTcpServer>> servers_;
};

// An actor whose listener cannot start says so and tries again, after 1 s, 2 s, 4 s, ..., until it
// listens and is advertised; once the role is no longer actor it tries no more.
TEST_F(DiscoveryTest, AListenerThatCannotStartIsTriedAgainUntilItListens) {
  const std::string failed = "Listener failed with ";
  {
    testing::LogLines log;
    // Taken before the actor starts, so that its first try fails, and declared before it, so that
    // the actor is destroyed first.
    TakenPorts ports;
    settings::flingoType.set("actor");
    auto actor = service("SER-R", "Retried");
    actor->start();
    // The tries fall at about 0, 1, 3 and 7 s. Two failures mean that the first retry has also
    // happened, at about 1 s.
    ASSERT_TRUE(spinUntil([&] { return log.count(failed) >= 2; }, 20000)) << log.text();
    EXPECT_FALSE(actor->listener().listening());
    EXPECT_FALSE(actor->advertising());
    EXPECT_EQ(log.count(", restarting"), log.count(failed));
    ports.giveBack();
    ASSERT_TRUE(spinUntil([&] { return actor->listener().listening(); }, 30000)) << log.text();
    const int failures = log.count(failed);
    // With the ports free after the second failure, the try at about 3 s should succeed. A third
    // failure is allowed in case that try came just before the ports were given back.
    EXPECT_LE(failures, 3) << log.text();
    EXPECT_TRUE(spinUntil([&] { return browseOnB().contains("\"serial=SER-R\""); }, 60000));
    // Long enough to show that a listener that is up causes no further failures.
    testing::spinFor(2500);
    EXPECT_EQ(log.count(failed), failures);
  }
  testing::LogLines log;
  // The scope above has closed, so the first actor is gone and the original port range is back
  // before it is read again here. The role setting is still "actor".
  TakenPorts ports;
  auto actor = service("SER-Q", "Quit");
  actor->start();
  ASSERT_TRUE(spinUntil([&] { return log.count(failed) == 1; }, 20000));
  settings::flingoType.set("off");
  actor->applyRole("off");
  // With free ports a stray retry would succeed and log no failure, so the count alone would miss
  // it; the check on listening() catches it. The 3.5 s cover the tries that would fall at about 1
  // s and 3 s.
  ports.giveBack();
  testing::spinFor(3500);
  EXPECT_EQ(log.count(failed), 1);
  EXPECT_FALSE(actor->listener().listening());
}

TEST_F(DiscoveryTest, AnAddressOfNoneIsTheHostName) {
  // No start() is needed, as txtRecord() is asked directly. The options are copied into each
  // service because the loop reuses them, and the unset computerName is what makes "name" empty.
  BonjourService::Options o;
  o.serial = "S";
  o.hostName = [] { return std::string("h1"); };
  for (const char* none : {"0.0.0.0", ""}) {
    o.ipAddress = [none] { return std::string(none); };
    BonjourService s(o, hub, nullptr);
    EXPECT_EQ(s.txtRecord().at("ip"), "h1");
    EXPECT_EQ(s.txtRecord().at("name"), "");
  }
}

TEST_F(DiscoveryTest, AnOffPlayerOrAControllerAdvertisesNothing) {
  for (const char* role : {"off", "controller"}) {
    // Whether the player was registered before must make no difference: both values are run for
    // each role.
    for (bool registered : {false, true}) {
      settings::flingoType.set(role);
      settings::RegisteredBefore.set(registered);
      auto s = service("SER-OFF", "Silent");
      s->start();
      // Gives anything that would start late a chance to do so before the absence is checked.
      testing::spinFor(200);
      EXPECT_FALSE(s->advertising()) << role;
      EXPECT_FALSE(s->listener().listening()) << role;
      EXPECT_EQ(s->browsing(), std::string(role) == "controller") << role;
    }
  }
}

TEST_F(DiscoveryTest, AControllerListsItsPeers) {
  settings::flingoType.set("controller");
  const QString b = QString::fromStdString(env("DNSSD_ADDR_B"));
  auto good = publish("Good", {"serial=S1", "name=Good", "type=tvos_player", "host=hb", "ip=" + b});
  auto missing = publish("Missing", {"serial=S2", "name=Missing", "type=macos_player", "host=hb"});
  auto zero = publish("Zero", {"serial=S3", "name=Zero", "type=macos_player", "host=hb", "ip=0.0.0.0"});
  auto evil = publish("Evil", {"serial=S4", "name=Evil", "type=macos_player", "host=hb", "ip=evil.example/x"});
  auto own = publish("Own", {"serial=OWN-SERIAL", "name=Own", "type=macos_player", "host=hb", "ip=" + b});
  auto twiceA = publish("Twice A", {"serial=S5", "name=Twice", "type=macos_player", "host=hb", "ip=" + b});
  auto twiceB = publish("Twice B", {"serial=S5", "name=Twice", "type=macos_player", "host=hb", "ip=" + b});
  testing::LogLines log;
  auto controller = service("OWN-SERIAL", "Controller");
  controller->start();
  ASSERT_TRUE(spinUntil([&] { return listed("S1") && listed("S4") && listed("S5"); }, 60000));
  // Everything has been resolved once "Zero" was refused.
  ASSERT_TRUE(spinUntil([&] { return log.count("Bonjour: invalid IP: Zero") > 0; }, 30000));
  EXPECT_FALSE(listed("S2"));
  EXPECT_FALSE(listed("S3"));
  EXPECT_FALSE(listed("OWN-SERIAL"));
  int s5 = 0;
  for (const auto& s : hub.flingoScreens()) {
    if (s.serial == "S5") ++s5;
    EXPECT_EQ(s.ip, b.toStdString()) << s.name.value_or("");  // the resolved address, never the TXT text
  }
  EXPECT_EQ(s5, 1);
  EXPECT_GT(log.count("announces ip evil.example/x"), 0);
  const auto& first = hub.flingoScreens().front();
  EXPECT_EQ(first.name, "Evil");  // sorted by name
  for (const auto& s : hub.flingoScreens()) {
    if (s.serial == "S1") {
      EXPECT_EQ(s.type, PlayerType::tvOs);
    }
  }

  // A peer that goes is dropped within 2 s, and the containers are asked again: with no screen
  // selected, there are none.
  auto offered = [&] {
    hub.setContainers({ContainerModel{"c1", "one"}});
    hub.setSelectedFlingoContainer("c1");
  };
  offered();
  good->stop();
  QElapsedTimer gone;
  // Started after stop() has returned, so the time the publisher takes to end is not counted. The
  // wait allows 30 s, but the check after it demands less than 2 s.
  gone.start();
  ASSERT_TRUE(spinUntil([&] { return !listed("S1"); }, 30000));
  EXPECT_LT(gone.elapsed(), 2000);
  EXPECT_TRUE(hub.flingoContainer().empty());
  EXPECT_EQ(hub.selectedFlingoContainer(), "");

  // Browsing ended: the lists are empty.
  offered();
  controller->stopBonjourClient();
  EXPECT_TRUE(hub.flingoScreens().empty());
  EXPECT_TRUE(hub.flingoContainer().empty());
  EXPECT_EQ(hub.selectedFlingoContainer(), "");
}

TEST_F(DiscoveryTest, AStoredSelectionIsFoundAgain) {
  settings::flingoType.set("controller");
  // The stored selection is a host name. Once the peer with that host is found, it becomes the
  // selected screen and the setting is rewritten to its resolved address, as the last check shows.
  settings::selectedFlingoScreen.set("peer-host");
  const QString b = QString::fromStdString(env("DNSSD_ADDR_B"));
  auto peer = publish("Peer", {"serial=S9", "name=Peer", "type=macos_player", "host=peer-host", "ip=" + b});
  auto controller = service("OWN-SERIAL", "Controller");
  controller->start();
  ASSERT_TRUE(spinUntil([&] { return hub.selectedFlingoScreen().has_value(); }, 60000));
  EXPECT_EQ(hub.selectedFlingoScreen()->serial, "S9");
  EXPECT_EQ(settings::selectedFlingoScreen.get(), b.toStdString());
}

TEST_F(DiscoveryTest, ManyRecordsAndOneThatFlaps) {
  settings::flingoType.set("controller");
  const QString b = QString::fromStdString(env("DNSSD_ADDR_B"));
  auto controller = service("OWN-SERIAL", "Controller");
  controller->start();
  // 200 publishers and one record that comes and goes every 100 ms; the shell ends them all.
  const QString record = " _oblanto._tcp 4000 type=macos_player host=hb ip=" + b;
  // The trap ends the 200 background publishers and the current flapping one; without it, stop()
  // would end just the shell and leave them running. Waiting for the killed publisher before the
  // next round keeps two processes from announcing Flap at once.
  const QString script = "pids=; p=; trap 'kill $pids $p 2>/dev/null; exit 0' TERM; "
                         "for i in $(seq 1 200); do avahi-publish -s \"Many $i\"" +
                         record +
                         " serial=M$i \"name=Many $i\" >/dev/null 2>&1 & "
                         "pids=\"$pids $!\"; done; "
                         "while :; do avahi-publish -s Flap" +
                         record +
                         " serial=F name=Flap >/dev/null 2>&1 & p=$!; "
                         "sleep 0.1; kill $p; wait $p; sleep 0.1; done";
  SideB many({"sh", "-c", script});
  ASSERT_TRUE(spinUntil(
      [&] {
        int n = 0;
        // Counts the serials M1 to M200 and passes over the flapping record, whose serial is F.
        for (const auto& s : hub.flingoScreens()) n += s.serial->starts_with("M");
        return n == 200;
      },
      120000));
  many.stop();
  // Whatever state the flapping record left, the list holds one entry a serial.
  std::set<std::string> serials;
  for (const auto& s : hub.flingoScreens()) EXPECT_TRUE(serials.insert(*s.serial).second) << *s.serial;
}

// Alone in its process (the bus library keeps its first connection): ctest runs it by itself.
TEST(DiscoveryWithoutDaemon, OneWarningAndPacedRetries) {
  testing::TempDir home;
  testing::ScopedEnv homeEnv{"OBLANTO_HOME", home.path().string()};
  // A path in a new, empty folder, where no socket exists, so connecting to the bus fails. It has
  // to be set before anything in the process asks for the bus.
  testing::ScopedEnv bus{"DBUS_SYSTEM_BUS_ADDRESS", std::string("unix:path=") + (home.path() / "no-bus").string()};
  testing::LogLines log;
  settings::flingoType.set("actor");
  FlingoHub hub{FlingoHub::Options{"OWN-SERIAL", std::nullopt}};
  BonjourService::Options o;
  o.serial = "SER-A";
  o.computerName = [] { return std::string("Actor One"); };
  o.isPeer = [](const QHostAddress&) { return true; };
  auto actor = std::make_unique<BonjourService>(std::move(o), hub, nullptr);
  actor->start();
  // Tries at once, after 1 s and after 3 s: one warning for all of them.
  testing::spinFor(3500);
  EXPECT_EQ(log.count("DNS-SD: the daemon is not available"), 1) << log.text();
  // The listener needs no daemon and is up although nothing can be advertised.
  EXPECT_TRUE(actor->listener().listening());
}

TEST_F(DiscoveryTest, AnEmptySoundFolderIsSilentWithOneLine) {
  // The folder exists but holds no file. A second hub is needed because the fixture's hub is built
  // without a sound folder.
  std::filesystem::create_directories(home.path() / "sounds" / "FlingoAudio");
  settings::flingoSoundActive.set(true);
  FlingoHub silent(FlingoHub::Options{"OWN", home.path() / "sounds"});
  testing::LogLines log;
  silent.playSound(0.5f, false);
  silent.playSound(0.5f, false);
  silent.playSound(0.5f, true);  // no transition sound either
  EXPECT_EQ(log.count("ERROR playing flingo sound: File not Found"), 2) << log.text();
  // With sounds switched off, the missing file is not reported either and the count stays at 2.
  settings::flingoSoundActive.set(false);
  silent.playSound(0.5f, true);
  EXPECT_EQ(log.count("ERROR playing flingo sound"), 2);
}

}  // namespace
}  // namespace oblanto
