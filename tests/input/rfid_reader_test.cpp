/*
 * Runs the RFID reader against pseudo-terminals: the test lists ports in a catalogue, the reader
 * searches and opens one, and the test plays the device at the far end. Frames that the reader
 * sends are compared as hex, and tags that it receives end up in a recording playback or a local
 * web server. Two kinds of time are in use: the port search and the reset run on real timers,
 * which need the event loop that waitUntil turns, while the repeat timeout of a tag follows a
 * clock moved by hand. The fixture sets the reader's settings before each test, so a test changes
 * them before it makes its reader.
 */
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>

#include "base/encoding.h"
#include "base/settings/settings.h"
#include "base/settings/settings_file.h"
#include "input/rfid_reader.h"
#include "input/serial_port_catalog.h"
#include "pty_pair.h"
#include "recording_input_playback.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;
using testing::PtyPair;
using testing::waitUntil;

// The vendor id that the tests give to a port the reader may open; 0x1234 marks one that it has to
// leave alone.
constexpr std::uint16_t kFTDI = 0x0403;

class RFIDReaderTest : public ::testing::Test {
 protected:
  // The home variable is set in the initialiser, before the body writes the first setting. The
  // settings are globals, so each test starts from these values whatever the test before it
  // stored.
  RFIDReaderTest() : home_("OBLANTO_HOME", dir_.path().string()) {
    settings::RFIDReaderActive.set(true);
    settings::RFIDReaderPort.set(std::nullopt);
    settings::serialInputPort.set(std::nullopt);
    settings::RFIDReaderUrl.set("");
    settings::RFIDReaderBuzzer.set(true);
    settings::RFIDReaderRange.set(100);
    settings::RFIDReaderTimeout.set(10);
  }
  // The default of 30 s keeps the reset frame out of the bytes that a short test compares; a test
  // that is about the reset passes a shorter time.
  std::unique_ptr<RFIDReader> makeReader(std::chrono::milliseconds reset = 30s) {
    return std::make_unique<RFIDReader>(playback_, catalog_, clock_, RFIDReader::Timing{50ms, reset});
  }

  // Has to stand before home_, which takes the path of this directory.
  testing::TempDir dir_;
  testing::ScopedEnv home_;
  testing::RecordingInputPlayback playback_{{"E2801160"}};
  ListedSerialPortCatalog catalog_{{}};
  ManualClock clock_{TimePoint{std::chrono::seconds(1'000'000)}};
};

TEST_F(RFIDReaderTest, OffSettingMakesNoReader) {
  // The setting is read at each call of create, so the same arguments give no reader now and one
  // after it is switched on.
  settings::RFIDReaderActive.set(false);
  EXPECT_EQ(RFIDReader::create(playback_, catalog_), nullptr);
  settings::RFIDReaderActive.set(true);
  EXPECT_NE(RFIDReader::create(playback_, catalog_), nullptr);
}

TEST_F(RFIDReaderTest, AdmittedPtySendsFramesAndPlaysTags) {
  PtyPair pty(dir_.path());
  ASSERT_TRUE(pty.ok());
  catalog_.setPorts({{pty.playerEnd(), "ttyA", kFTDI}});
  testing::LogLines log;
  auto reader = makeReader(300ms);
  // The first search finds the adapter, the next opens it; the reader gets buzzer and range.
  ASSERT_TRUE(waitUntil([&] { return pty.received().size() >= 18; }));
  // The buzzer's frame has 10 bytes and the range's 8, so both are complete at 18.
  EXPECT_EQ(toHex(pty.received().substr(0, 18)), "bb00cf0003190101ed7e"
                                                 "bb00b600020a28ea");
  EXPECT_EQ(settings::RFIDReaderPort.get(), pty.playerEnd()) << "the search keeps the port it found";
  // The reset frame adds 7 bytes after the 300 ms given above: 18 + 7 = 25.
  ASSERT_TRUE(waitUntil([&] { return pty.received().size() >= 25; }));
  EXPECT_EQ(toHex(pty.received().substr(18)), "bb00d00000d07e");

  // The literal is split because a hex escape takes in all hex digits that follow, and the
  // "E2801160" would become part of it.
  pty.send("\x02"
           "E2801160\x03");
  ASSERT_TRUE(waitUntil([&] { return playback_.plays.size() == 1; }));
  EXPECT_EQ(playback_.plays[0], "E2801160");
  EXPECT_EQ(playback_.triggers.back(), TriggerKind::RFIDREADER_PLAY);
  EXPECT_EQ(playback_.touchTimeouts, 1);

  // Held at the reader: suppressed within the timeout, played again after it.
  clock_.advance(3s);
  // This time the tag ends with a line break instead of the \x03 byte; the reader takes both
  // forms.
  pty.send("E2801160\r\n");
  ASSERT_TRUE(waitUntil([&] { return log.count("RFID Reader last scan was 3.000000 sec ago timeout is: 10") == 1; }));
  EXPECT_EQ(playback_.plays.size(), 1u);
  // Now 3 + 8 = 11 s have passed since the tag was played, more than the timeout of 10 s. The read
  // held at 3 s did not start the timeout again, or only 8 s would have counted.
  clock_.advance(8s);
  pty.send("E2801160\r\n");
  ASSERT_TRUE(waitUntil([&] { return playback_.plays.size() == 2; }));

  // A tag that no content carries is not remembered: each read says so.
  pty.send("\x02"
           "FFFF\x03");
  ASSERT_TRUE(waitUntil([&] { return playback_.plays.size() == 3; }));
  pty.send("\x02"
           "FFFF\x03");
  // The clock has not moved since the first "FFFF", so a remembered tag would have been held here.
  ASSERT_TRUE(waitUntil([&] { return playback_.plays.size() == 4; }));
  EXPECT_EQ(log.count("RFID Reader Port: FFFF was not found in content"), 2);
}

// Whatever "RFIDReaderTimeout" holds, a tag read again a day later is played or held as the value
// says: a stored number that is no whole count of seconds (infinite, NaN, past the 64-bit range)
// leaves the default of 10 s, and a count too large for the clock to add holds the tag for good,
// where it overflowed the sum of the last scan and the timeout and the tag played again.
TEST_F(RFIDReaderTest, HugeOrBrokenTimeoutsHoldOrPlayTagsAsTheySay) {
  // A 64-bit count of nanoseconds ends near 9,223,372,036 s, and 9,300,000,000 lies just past it.
  // 9.3e12 is stored as a double but is a whole number that fits 64 bits, so it counts as a
  // timeout, unlike 1e300. The smallest integer is negative, so that timeout is over at once.
  const struct {
    nlohmann::json stored;
    bool heldAfterADay;
  } cases[] = {
      {std::numeric_limits<double>::infinity(), false},
      {-std::numeric_limits<double>::infinity(), false},
      {std::numeric_limits<double>::quiet_NaN(), false},
      {1e300, false},
      {9'300'000'000, true},
      {9.3e12, true},
      {std::numeric_limits<std::int64_t>::max(), true},
      {std::numeric_limits<std::int64_t>::min(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.dump());
    ASSERT_TRUE(settings::SettingsFile::standard()->set("RFIDReaderTimeout", c.stored));
    // A new reader for each case remembers no tag from the case before, so the first playTag below
    // always plays.
    auto reader = makeReader();
    playback_.plays.clear();
    reader->playTag("E2801160");
    ASSERT_EQ(playback_.plays.size(), 1u);
    clock_.advance(24h);
    reader->playTag("E2801160");
    EXPECT_EQ(playback_.plays.size(), c.heldAfterADay ? 1u : 2u);
  }
}

TEST_F(RFIDReaderTest, PortSearchTakesTheLastAdapterAndLeavesOthersAlone) {
  PtyPair first(dir_.path(), "ttyA", "ttyB");
  PtyPair second(dir_.path(), "ttyC", "ttyD");
  PtyPair serial(dir_.path(), "ttyE", "ttyF");
  PtyPair other(dir_.path(), "ttyG", "ttyH");
  ASSERT_TRUE(first.ok() && second.ok() && serial.ok() && other.ok());
  settings::serialInputPort.set(serial.playerEnd());
  // Only the second port may end up open. The first also has a listed adapter but comes earlier,
  // the third is already the serial input port, the fourth has another vendor and the last has no
  // vendor at all.
  catalog_.setPorts({{first.playerEnd(), "ttyA", 1659},
                     {second.playerEnd(), "ttyC", kFTDI},
                     {serial.playerEnd(), "ttyE", kFTDI},
                     {other.playerEnd(), "ttyG", 0x1234},
                     {"/dev/null", "null", std::nullopt}});
  testing::LogLines log;
  auto reader = makeReader();
  ASSERT_TRUE(waitUntil([&] { return reader->isOpen(); }));
  EXPECT_EQ(settings::RFIDReaderPort.get(), second.playerEnd());
  EXPECT_GE(log.count("RFID Reader Port could not be opened"), 1);
  ASSERT_TRUE(waitUntil([&] { return second.received().size() >= 18; }));
  // The far ends that were not chosen must not have received a single byte, not even a buzzer
  // frame.
  EXPECT_EQ(first.received(), "");
  EXPECT_EQ(serial.received(), "");
  EXPECT_EQ(other.received(), "");
}

// The port a search found is the reader's port from then on: a reader made later (a restart, new
// settings) opens it at its first firing, without searching.
TEST_F(RFIDReaderTest, AFoundPortIsKeptForTheNextReader) {
  PtyPair pty(dir_.path());
  ASSERT_TRUE(pty.ok());
  catalog_.setPorts({{pty.playerEnd(), "ttyA", kFTDI}});
  {
    // The inner scope destroys this reader, and so frees the port, before the next one is made.
    auto reader = makeReader();
    ASSERT_TRUE(waitUntil([&] { return reader->isOpen(); }));
  }
  ASSERT_EQ(settings::RFIDReaderPort.get(), pty.playerEnd());
  // Starts only now, so the failed opening from the first reader's search is not counted below.
  testing::LogLines log;
  auto reader = makeReader();
  ASSERT_TRUE(waitUntil([&] { return reader->isOpen(); }));
  EXPECT_EQ(log.count("RFID Reader Port could not be opened"), 0);
}

// A range outside 0 to 100 goes to the reader as it is; one without a frame sends nothing and
// says so.
TEST_F(RFIDReaderTest, TheRangeIsSentUnclamped) {
  struct Case {
    std::int64_t range;
    const char* sent;
  };
  for (const Case& c : {Case{200, "bb00b600020fa067"}, Case{-5, "bb00b60002046a26"}, Case{INT64_MAX, ""}}) {
    SCOPED_TRACE(c.range);
    settings::RFIDReaderRange.set(c.range);
    PtyPair pty(dir_.path());
    ASSERT_TRUE(pty.ok());
    catalog_.setPorts({{pty.playerEnd(), "ttyA", kFTDI}});
    // With the port already set, the reader opens it without a search.
    settings::RFIDReaderPort.set(pty.playerEnd());
    testing::LogLines log;
    auto reader = makeReader();
    // The buzzer's frame comes first, then the range's.
    ASSERT_TRUE(waitUntil([&] { return pty.received().size() >= 10; }));
    if (*c.sent == '\0') {
      // The empty case waits for the log line, because only then is it certain that the range's
      // turn has passed and nothing more will be sent.
      ASSERT_TRUE(waitUntil([&] { return log.count("has no frame; the reader keeps its range") == 1; }));
    } else {
      ASSERT_TRUE(waitUntil([&] { return pty.received().size() >= 18; }));
    }
    EXPECT_EQ(toHex(pty.received().substr(10)), c.sent);
  }
}

TEST_F(RFIDReaderTest, ConfiguredPortOfAnotherVendorIsNeverOpened) {
  PtyPair pty(dir_.path());
  ASSERT_TRUE(pty.ok());
  settings::RFIDReaderPort.set(pty.playerEnd());
  catalog_.setPorts({{pty.playerEnd(), "ttyA", 0x1234}});
  testing::LogLines log;
  auto reader = makeReader();
  // Three failures mean that the reader has tried repeatedly and still kept away from the port.
  ASSERT_TRUE(waitUntil([&] { return log.count("RFID Reader Port could not be opened") >= 3; }));
  EXPECT_FALSE(reader->isOpen());
  EXPECT_EQ(pty.received(), "");
  // The refused port stays in the setting; a failed opening does not erase the user's choice.
  EXPECT_EQ(settings::RFIDReaderPort.get(), pty.playerEnd());
}

TEST_F(RFIDReaderTest, UnlistedPathIsNeverOpened) {
  // The path is not in the catalogue and no such file exists. An attempt that created it would
  // leave a file behind, which the last check would find.
  const auto file = dir_ / "not-a-port";
  settings::RFIDReaderPort.set(file.string());
  testing::LogLines log;
  auto reader = makeReader();
  ASSERT_TRUE(waitUntil([&] { return log.count("RFID Reader Port could not be opened") >= 2; }));
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(RFIDReaderTest, VanishedPortIsSearchedAgainAndReopened) {
  auto pty = std::make_unique<PtyPair>(dir_.path());
  ASSERT_TRUE(pty->ok());
  settings::RFIDReaderPort.set(pty->playerEnd());
  catalog_.setPorts({{pty->playerEnd(), "ttyA", kFTDI}});
  testing::LogLines log;
  auto reader = makeReader();
  ASSERT_TRUE(waitUntil([&] { return reader->isOpen(); }));
  pty->send("E28");  // half a code, forgotten with the port
  // Gives the bytes time to cross the pair before it is torn down.
  QThread::msleep(50);
  pty.reset();
  ASSERT_TRUE(waitUntil([&] { return reader->isSearching(); }));
  EXPECT_FALSE(reader->isOpen());
  // The new pair uses the same paths, so the port setting and the catalogue entry fit it again.
  pty = std::make_unique<PtyPair>(dir_.path());
  ASSERT_TRUE(pty->ok());
  // Eighteen bytes at the new far end show that the buzzer and range frames are sent again after
  // reopening.
  ASSERT_TRUE(waitUntil([&] { return reader->isOpen() && pty->received().size() >= 18; }));
  pty->send("01160\r\n");
  ASSERT_TRUE(waitUntil([&] { return !playback_.plays.empty(); }));
  // Had the half code survived, "E28" and "01160" would have joined into "E2801160".
  EXPECT_EQ(playback_.plays[0], "01160");
}

// Switched off: the port is closed as any close goes, and said so; no search follows, and the
// port found stays stored for the next reader.
TEST_F(RFIDReaderTest, DroppedReaderTakesItsResetAlong) {
  PtyPair pty(dir_.path());
  ASSERT_TRUE(pty.ok());
  settings::RFIDReaderPort.set(pty.playerEnd());
  catalog_.setPorts({{pty.playerEnd(), "ttyA", kFTDI}});
  auto reader = makeReader(200ms);
  ASSERT_TRUE(waitUntil([&] { return reader->isOpen(); }));
  testing::LogLines log;
  // The checks below follow without any waiting, so shutDown has to close the port and end the
  // search before it returns.
  reader->shutDown();
  EXPECT_EQ(log.count("RFID Reader Port was closed: ttyA"), 1) << log.text();
  EXPECT_FALSE(reader->isOpen());
  EXPECT_FALSE(reader->isSearching());
  reader.reset();
  // The sleep outlasts the 200 ms reset, and processEvents then gives any timer left behind its
  // chance to fire.
  QThread::msleep(300);
  QCoreApplication::processEvents();
  // The length is given because the literal holds a zero byte; without it the text would end after
  // \xBB, which also starts the frames already sent.
  EXPECT_EQ(pty.received().find(std::string("\xBB\x00\xD0", 3)), std::string::npos);
  EXPECT_EQ(log.count("RFID Reader Port could not be opened"), 0) << log.text();
  EXPECT_EQ(settings::RFIDReaderPort.get(), pty.playerEnd());
}

TEST_F(RFIDReaderTest, WebServiceGetsTheTagAndAnErrorStatusIsLogged) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  std::string request;
  // The server lives in the same thread as the reader, so it answers only while waitUntil turns
  // the event loop.
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    QTcpSocket* socket = server.nextPendingConnection();
    QObject::connect(socket, &QTcpSocket::readyRead, [&, socket] {
      request += socket->readAll().toStdString();
      // The request may come in pieces; the answer waits for the blank line that ends its header.
      if (request.find("\r\n\r\n") == std::string::npos) return;
      socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      socket->disconnectFromHost();
    });
  });
  // The placeholder stands here twice, and both places have to be filled.
  settings::RFIDReaderUrl.set("http://127.0.0.1:" + std::to_string(server.serverPort()) + "/tag?c={{rfid}}&d={{rfid}}");
  testing::LogLines log;
  auto reader = makeReader();
  bool finished = false;
  QObject::connect(reader.get(), &RFIDReader::webCallFinished, [&] { finished = true; });
  // The framing bytes are dropped and the space inside the tag is encoded, so "E2 80" is requested
  // as "E2%2080".
  reader->playTag("\x02"
                  "E2 80\x03");
  ASSERT_TRUE(waitUntil([&] { return finished; }));
  EXPECT_NE(request.find("GET /tag?c=E2%2080&d=E2%2080 "), std::string::npos) << request;
  EXPECT_EQ(log.count("RFID webservice answered 404"), 1);
  EXPECT_EQ(log.count("made webservice call"), 0);
  // With a web address set, the tag goes to the service and not to the playback.
  EXPECT_TRUE(playback_.plays.empty());

  // The open bracket makes the address invalid. That is logged inside playTag, so no waiting is
  // needed.
  settings::RFIDReaderUrl.set("http://[bad/{{rfid}}");
  reader->playTag("E2");
  EXPECT_EQ(log.count("RFID Reader webservice URL is not valid"), 1);
}

}  // namespace
}  // namespace oblanto
