// Event actions against real peers on loopback: a web server that logs the paths it is asked for,
// socat listening for TCP (answering OK) and UDP, and a socat pseudo-terminal pair as the RS232
// device.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <fstream>
#include <sstream>

#include "input/event_action_io.h"
#include "input/event_action_runner.h"
#include "input/serial_port_catalog.h"
#include "playback/fixture_trees.h"
#include "playback/playback_harness.h"
#include "pty_pair.h"
#include "support/log_lines.h"

namespace oblanto::testing {
namespace {

quint16 freeTcpPort() {
  QTcpServer server;
  server.listen(QHostAddress::LocalHost, 0);
  return server.serverPort();
}

quint16 freeUdpPort() {
  QUdpSocket socket;
  socket.bind(QHostAddress::LocalHost, 0);
  return socket.localPort();
}

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

EventListenerItem touchItem(std::vector<EventAction> actions) {
  EventListener listener;
  listener.event = EventListener::EventType::touch;
  listener.dispatch = "parallel";
  listener.source = {"button", "image", "button"};
  listener.actions.action = std::move(actions);
  return EventListenerItem(listener);
}

EventAction send(std::string target, std::vector<EventAction::Param> params, double delay = 0) {
  EventAction a;
  a.delay = delay;
  a.method.type = target == "component" ? "request" : "send";
  a.target.type = std::move(target);
  a.target.name = "peer";
  a.method.params = EventAction::Params{std::move(params)};
  return a;
}

EventAction request(const std::string& url) {
  EventAction a = send("component", {{"url", url}});
  a.method.type = "request";
  return a;
}

class EventActionPeersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    harness_.addGroup("group", sampleGroup);
    harness_.start();
  }
  void run(const EventListenerItem& item) { runner_.handleActions(item, *harness_.control); }
  bool settled() {
    return waitUntil([this] { return io_.pendingJobs() == 0; }, std::chrono::seconds(30));
  }

  PlaybackHarness harness_;
  TempDir dir_;
  EventActionIo io_;
  ListedSerialPortCatalog ports_{{}};
  EventActionRunner runner_{io_, ports_};
};

TEST_F(EventActionPeersTest, RequestReachesTheWebServerWithEncodedValues) {
  const quint16 port = freeTcpPort();
  QProcess server;
  server.setWorkingDirectory(QString::fromStdString(dir_.path().string()));
  server.start("python3", {"-u", "-m", "http.server", QString::number(port), "--bind", "127.0.0.1"});
  ASSERT_TRUE(server.waitForStarted(10000));
  std::filesystem::create_directories(dir_.path() / "hit");
  std::ofstream(dir_.path() / "hit" / "index.html") << "ok";
  QByteArray served;
  ASSERT_TRUE(waitUntil([&] {
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return probe.waitForConnected(200);
  }));
  LogLines log;
  harness_.control->setState({{"code", "a b/../x?y"}});
  const std::string base = "127.0.0.1:" + std::to_string(port);
  run(touchItem({request(" " + base + "/hit/?code={{code}}\n"), request(base + "/missing/{{code}}"),
                 request("{{code}}/x"), request("HomeKitView")}));
  ASSERT_TRUE(settled());
  ASSERT_TRUE(waitUntil([&] {
    served += server.readAllStandardError();
    // The two requests go out together: their log lines come in either order.
    return served.contains("GET /missing/") && served.contains("GET /hit/");
  }));
  EXPECT_TRUE(served.contains("\"GET /hit/?code=a%20b%2F..%2Fx%3Fy HTTP/1.1\" 200")) << served.toStdString();
  EXPECT_TRUE(served.contains("\"GET /missing/a%20b%2F..%2Fx%3Fy HTTP/1.1\" 404")) << served.toStdString();
  EXPECT_EQ(log.count("made webservice call: http://" + base + "/hit/?code=a%20b%2F..%2Fx%3Fy"), 1);
  // An error status is an error, in the local log and the cloud log.
  EXPECT_EQ(log.count("Webservice error: HTTP status 404"), 1);
  EXPECT_EQ(log.count("Error trying to handle event action: invalidRequestUrl(\"http://{{code}}/x\")"), 1);
  EXPECT_EQ(log.count("got request event action"), 4);
  server.terminate();
  server.waitForFinished(10000);
}

TEST_F(EventActionPeersTest, RequestToNobodyIsCloudLogged) {
  LogLines log;
  run(touchItem({request("127.0.0.1:" + std::to_string(freeTcpPort()) + "/x")}));
  ASSERT_TRUE(settled());
  EXPECT_EQ(log.count(" Webservice error: "), 1);
  EXPECT_EQ(log.count("error with webservice call: "), 1);
}

// An event action's web call never reaches the player's own API, by any name of the machine.
TEST_F(EventActionPeersTest, RequestToThePlayersApiIsRefused) {
  LogLines log;
  run(touchItem({request("127.0.0.1:8005/skip"), request("localhost:8005/skip")}));
  ASSERT_TRUE(settled());
  EXPECT_EQ(log.count("request refused: http://127.0.0.1:8005/skip is not on the web"), 1);
  EXPECT_EQ(log.count("request refused: http://localhost:8005/skip is not on the web"), 1);
  EXPECT_EQ(log.count("error with webservice call: "), 2);
  EXPECT_EQ(log.count("made webservice call"), 0);
}

TEST_F(EventActionPeersTest, TcpPeerGetsTheBytesAndItsAnswerIsLogged) {
  const quint16 port = freeTcpPort();
  const auto got = dir_.path() / "got";
  QProcess socat;
  socat.start("socat", {QString("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(port),
                        QString::fromStdString("SYSTEM:head -c 2 >" + got.string() + "; printf OK")});
  ASSERT_TRUE(socat.waitForStarted(10000));
  ASSERT_TRUE(waitUntil([&] {
    QProcess ss;
    ss.start("ss", {"-tln"});
    ss.waitForFinished(5000);
    return ss.readAllStandardOutput().contains(QByteArray(":") + QByteArray::number(port));
  }));
  LogLines log;
  run(touchItem({send("tcp", {{"host", "127.0.0.1"}, {"port", std::to_string(port)}, {"data", "0x0d0a"}})}));
  ASSERT_TRUE(settled()) << "the socket is let go once it answered";
  EXPECT_EQ(log.count("TCP answere was T0s="), 1);
  EXPECT_EQ(log.count("TCP didConnectToHost!"), 1);
  EXPECT_EQ(log.count("TCP didWriteData"), 1);
  EXPECT_EQ(fileText(got), "\r\n");
  socat.waitForFinished(10000);
}

TEST_F(EventActionPeersTest, TcpFailuresAreCloudLoggedAndLetGo) {
  LogLines log;
  for (int i = 0; i < 3; ++i)
    run(touchItem({send("tcp", {{"host", "127.0.0.1"}, {"port", std::to_string(freeTcpPort())}, {"data", "x"}})}));
  ASSERT_TRUE(settled());
  EXPECT_EQ(log.count("TCP could not connect Server 127.0.0.1:"), 3);
}

TEST_F(EventActionPeersTest, UdpDatagramArrives) {
  const quint16 port = freeUdpPort();
  const auto got = dir_.path() / "datagram";
  QProcess socat;
  socat.start("socat", {"-u", QString("UDP-RECV:%1,bind=127.0.0.1").arg(port),
                        QString::fromStdString("OPEN:" + got.string() + ",creat")});
  ASSERT_TRUE(socat.waitForStarted(10000));
  ASSERT_TRUE(waitUntil([&] {
    QProcess ss;
    ss.start("ss", {"-uln"});
    ss.waitForFinished(5000);
    return ss.readAllStandardOutput().contains(QByteArray(":") + QByteArray::number(port));
  }));
  LogLines log;
  run(touchItem({send("udp", {{"host", "127.0.0.1"}, {"port", std::to_string(port)}, {"data", "0d16706"}})}));
  ASSERT_TRUE(settled());
  ASSERT_TRUE(waitUntil([&] { return fileText(got).size() == 2; }));
  EXPECT_EQ(fileText(got), "AB");
  EXPECT_EQ(log.count("UDP didSendDataWithTag"), 1);
  socat.terminate();
  socat.waitForFinished(10000);
}

TEST_F(EventActionPeersTest, RS232BytesReachTheCataloguedPortOnly) {
  PtyPair pty(dir_.path());
  ASSERT_TRUE(pty.ok());
  const auto file = dir_.path() / "not-a-port";
  std::ofstream(file) << "";
  LogLines log;
  // Without a catalogued port nothing is opened, whatever the parameter names.
  run(touchItem({send("rs232", {{"port", file.string()}, {"data", "0x41"}})}));
  EXPECT_EQ(log.count("Error trying to handle event action: serialPortError(\"" + file.string() + "\")"), 1);
  ports_.setPorts({{pty.playerEnd(), "ttyA", std::nullopt}});
  run(touchItem({send("rs232", {{"port", pty.playerEnd()}, {"baudrate", "19200"}, {"data", "0x0D0A"}}),
                 send("rs232", {{"interface", file.string() + ":9600"}, {"data", "0aHi"}}, 0.2),
                 send("rs232", {{"port", pty.playerEnd()}, {"baudrate", "12345"}, {"data", "0x00"}}, 0.4)}));
  ASSERT_TRUE(settled());
  ASSERT_TRUE(waitUntil([&] { return pty.received().size() >= 4; }));
  EXPECT_EQ(pty.received(), "\r\nHi") << "the file named is not written: the catalogued port is";
  EXPECT_EQ(fileText(file), "");
  EXPECT_EQ(log.count("RS232 Event: \\x0d\\x0a, Port " + pty.playerEnd()), 1);
  EXPECT_EQ(log.count("RS232 Error Configuring Port: unsupported line speed 12345"), 1);
}

}  // namespace
}  // namespace oblanto::testing
