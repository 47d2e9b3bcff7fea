/*
 * Drives TUIOClient over real loopback sockets and checks what reaches its listener. Packets come
 * from the oscsend tool, from liblo or from plain Qt sockets, by UDP and by TCP, and end as
 * cursors added, updated or removed. The client reports each packet it has taken through
 * packetTaken, and the tests wait for that signal or for the listener before they check. Further
 * tests cover a port that is taken at the start and the address the client listens on.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpSocket>
#include <QUdpSocket>

#include <lo/lo.h>

#include "input/tuio_client.h"
#include "pty_pair.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using testing::waitUntil;

// Counts what the client tells its listeners.
class CountingListener final : public TuioListener {
 public:
  // Session ids are kept in the order they arrive, so a test can compare the whole list and notice
  // a cursor too many.
  void addTuioCursor(TuioCursor& c) override { added.push_back(c.session_id); }
  void updateTuioCursor(TuioCursor&) override { ++updates; }
  void removeTuioCursor(TuioCursor& c) override { removed.push_back(c.session_id); }
  std::vector<std::int64_t> added, removed;
  int updates = 0;
};

class TUIOClientTest : public ::testing::Test {
 protected:
  // The result of connect is stored and checked in each test, as a fatal assertion cannot be used
  // in a constructor.
  TUIOClientTest() : home_("OBLANTO_HOME", dir_.path().string()) {
    client_.addTuioListener(listener_);
    connected_ = client_.connect();
    QObject::connect(&client_, &TUIOClient::packetTaken, [this] { ++packets_; });
  }
  QString port() const { return QString::number(client_.boundPort()); }
  // oscsend, the liblo peer, to the client; waits until the packet is taken.
  void oscsend(const QStringList& args) {
    // The count is taken before sending, so an earlier packet cannot pass for this one.
    const int before = packets_;
    QProcess::execute("oscsend", QStringList{"127.0.0.1", port()} + args);
    // A failed assertion leaves this helper but not the test that called it.
    ASSERT_TRUE(waitUntil([&] { return packets_ > before; }));
  }

  testing::TempDir dir_;
  testing::ScopedEnv home_;
  // Port 0 lets the system pick a free port, which boundPort then reports, so these tests do not
  // collide with another program.
  TUIOClient client_{0};
  CountingListener listener_;
  bool connected_ = false;
  int packets_ = 0;
};

TEST_F(TUIOClientTest, OscsendTouchesAndLifts) {
  ASSERT_TRUE(connected_);
  oscsend({"/tuio/2Dcur", "sifffff", "set", "1", "0.5", "0.5", "0", "0", "0"});
  ASSERT_EQ(listener_.added, std::vector<std::int64_t>{1});
  EXPECT_FLOAT_EQ(client_.model().cursorList.at(1)->xpos(), 0.5f);
  // The same session id again is a move of the known cursor, so it counts as an update and not as
  // a second add.
  oscsend({"/tuio/2Dcur", "sifffff", "set", "1", "0.6", "0.5", "0", "0", "0"});
  EXPECT_EQ(listener_.updates, 1);
  // The alive message names the cursors still present; here it names none, so cursor 1 is lifted.
  oscsend({"/tuio/2Dcur", "s", "alive"});
  EXPECT_EQ(listener_.removed, std::vector<std::int64_t>{1});
}

TEST_F(TUIOClientTest, BadPacketsLogAndKeepTheClientWorking) {
  ASSERT_TRUE(connected_);
  testing::LogLines log;
  // Four bad messages make two log texts. The first two have no command string, one for want of
  // arguments and one because 5 is a number; the other two are set commands, one a float short and
  // one with a float as session id.
  oscsend({"/tuio/2Dcur"});
  oscsend({"/tuio/2Dcur", "i", "5"});
  oscsend({"/tuio/2Dcur", "siffff", "set", "1", "0.5", "0.5", "0", "0"});
  oscsend({"/tuio/2Dcur", "sffffff", "set", "1.5", "0.5", "0.5", "0", "0", "0"});
  // Each text once: the same again within a minute is held back.
  EXPECT_EQ(log.count("received OSC message without command"), 1) << log.text();
  EXPECT_EQ(log.count("set command has invalid arguments"), 1);
  EXPECT_EQ(log.count("error"), 2);
  // Not OSC at all, and a datagram of 64 KiB.
  QUdpSocket socket;
  // These datagrams do not go through the helper, so they are counted here. packetTaken reports
  // them too, although they hold no OSC message.
  const int before = packets_;
  socket.writeDatagram(QByteArray("garbage!"), QHostAddress::LocalHost, client_.boundPort());
  // 65000 bytes stay below the 65507 that fit in one IPv4 datagram, so the system does send it.
  socket.writeDatagram(QByteArray(65000, 'x'), QHostAddress::LocalHost, client_.boundPort());
  ASSERT_TRUE(waitUntil([&] { return packets_ >= before + 2; }));
  EXPECT_TRUE(listener_.added.empty());
  oscsend({"/tuio/2Dcur", "sifffff", "set", "7", "0.1", "0.1", "0", "0", "0"});
  EXPECT_EQ(listener_.added, std::vector<std::int64_t>{7});
}

TEST_F(TUIOClientTest, BundleOfTwoFingersAndAFrame) {
  ASSERT_TRUE(connected_);
  lo_address to = lo_address_new("127.0.0.1", port().toUtf8().constData());
  lo_bundle bundle = lo_bundle_new(LO_TT_IMMEDIATE);
  for (int id : {3, 4}) {
    lo_message set = lo_message_new();
    lo_message_add_string(set, "set");
    lo_message_add_int32(set, id);
    // x is 0.25 for id 3 and 0.5 for id 4, so the fingers lie apart.
    for (float v : {0.25f * static_cast<float>(id - 2), 0.5f, 0.0f, 0.0f, 0.0f}) lo_message_add_float(set, v);
    lo_bundle_add_message(bundle, "/tuio/2Dcur", set);
  }
  lo_message alive = lo_message_new();
  lo_message_add_string(alive, "alive");
  // Both ids have to be listed, or the cursor left out would be lifted within the same bundle.
  lo_message_add_int32(alive, 3);
  lo_message_add_int32(alive, 4);
  lo_bundle_add_message(bundle, "/tuio/2Dcur", alive);
  lo_message fseq = lo_message_new();
  lo_message_add_string(fseq, "fseq");
  lo_message_add_int32(fseq, 42);
  lo_bundle_add_message(bundle, "/tuio/2Dcur", fseq);
  ASSERT_GT(lo_send_bundle(to, bundle), 0);
  // The recursive free also releases the three kinds of message added to the bundle, so they are
  // not freed one by one.
  lo_bundle_free_recursive(bundle);
  lo_address_free(to);
  ASSERT_TRUE(waitUntil([&] { return listener_.added.size() == 2; }));
  // The frame number comes last in the bundle. It can be checked right after the second add
  // because the bundle is handled as one packet.
  EXPECT_EQ(client_.model().currentFrame, 42);
}

TEST_F(TUIOClientTest, FramesOverTcp) {
  ASSERT_TRUE(connected_);
  lo_message set = lo_message_new();
  lo_message_add_string(set, "set");
  lo_message_add_int32(set, 9);
  for (float v : {0.5f, 0.5f, 0.0f, 0.0f, 0.0f}) lo_message_add_float(set, v);
  std::size_t size = 0;
  // With a null target liblo allocates the buffer itself, so it has to be freed here once it is
  // copied.
  void* data = lo_message_serialise(set, "/tuio/2Dcur", nullptr, &size);
  lo_message_free(set);
  QByteArray packet;
  // Over TCP a packet follows its length, sent as four bytes with the highest first. This message
  // takes 12 bytes of address, 12 of type tags and 28 of arguments, 52 in all, so the prefix is 00
  // 00 00 34.
  const auto n = static_cast<std::uint32_t>(size);
  packet.append(static_cast<char>(n >> 24)).append(static_cast<char>(n >> 16)).append(static_cast<char>(n >> 8));
  packet.append(static_cast<char>(n));
  packet.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
  std::free(data);
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, client_.boundPort());
  ASSERT_TRUE(socket.waitForConnected(10000));
  // Five bytes are the length and a single byte of the message, so the client has to keep them
  // until the rest arrives.
  socket.write(packet.left(5));  // cut anywhere
  socket.flush();
  QThread::msleep(20);
  socket.write(packet.mid(5));
  ASSERT_TRUE(waitUntil([&] { return listener_.added.size() == 1; }));
  // A length past 64 KiB is no TUIO: the connection is closed.
  socket.write(QByteArray("\x7F\xFF\xFF\xFF", 4));
  ASSERT_TRUE(waitUntil([&] {
    // The short wait lets this socket notice that the other side has closed.
    socket.waitForReadyRead(1);
    return socket.state() == QAbstractSocket::UnconnectedState;
  }));
}

// A port held by another program when the client starts: the client logs it once, tries again
// on its timer while the port stays held, and listens once it is free.
TEST(TUIOClientPort, APortHeldAtTheStartIsTakenOnceFree) {
  testing::TempDir dir;
  testing::ScopedEnv home("OBLANTO_HOME", dir.path().string());
  auto holder = std::make_unique<QUdpSocket>();
  // The holder takes a free port and keeps it, so the client's first connect is sure to fail.
  ASSERT_TRUE(holder->bind(QHostAddress(QHostAddress::LocalHost), 0));
  const std::uint16_t port = holder->localPort();
  testing::LogLines log;
  TUIOClient client(port, nullptr, std::chrono::milliseconds(50));
  CountingListener listener;
  client.addTuioListener(listener);
  EXPECT_FALSE(client.connect());
  const std::string failed = "TuioClient: failed to connect to port " + std::to_string(port);
  // Several tries go by while the port is held, the failure said once.
  QElapsedTimer held;
  // With a try every 50 ms, 600 ms leave room for about twelve, yet the log must show one failure.
  held.start();
  while (held.elapsed() < 600) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_FALSE(client.connected());
  EXPECT_EQ(log.count(failed), 1) << log.text();
  holder.reset();
  ASSERT_TRUE(waitUntil([&] { return client.connected(); }));
  EXPECT_EQ(client.boundPort(), port);
  // Success must not bring the failure text up again.
  EXPECT_EQ(log.count(failed), 1) << log.text();
  int packets = 0;
  QObject::connect(&client, &TUIOClient::packetTaken, [&] { ++packets; });
  QProcess::execute("oscsend", {"127.0.0.1", QString::number(port), "/tuio/2Dcur", "sifffff", "set", "4", "0.5", "0.5",
                                "0", "0", "0"});
  ASSERT_TRUE(waitUntil([&] { return packets > 0; }));
  EXPECT_EQ(listener.added, std::vector<std::int64_t>{4});
}

TEST(TUIOClientPort, ListensOnLoopbackOnly) {
  testing::TempDir dir;
  testing::ScopedEnv home("OBLANTO_HOME", dir.path().string());
  TUIOClient client(3333);
  // This test needs the fixed port, so it is skipped when another program has it.
  if (!client.connect()) GTEST_SKIP() << "port 3333 is taken on this machine";
  QProcess ss;
  ss.start("ss", {"-Hulnt", "sport = :3333"});
  ASSERT_TRUE(ss.waitForFinished(10000));
  const QString out = QString::fromUtf8(ss.readAllStandardOutput());
  EXPECT_TRUE(out.contains("127.0.0.1:3333")) << out.toStdString();
  // One line is for UDP and one for TCP, both on the same port.
  EXPECT_EQ(out.count("127.0.0.1:3333"), 2) << "UDP and TCP: " << out.toStdString();
  // The port is part of the text searched for, because ss also prints a wildcard address as the
  // peer of a listening socket, but with no port number.
  EXPECT_FALSE(out.contains("0.0.0.0:3333")) << out.toStdString();
  EXPECT_FALSE(out.contains("*:3333")) << out.toStdString();
}

}  // namespace
}  // namespace oblanto
