/*
 * Runs SerialInput against a pseudo-terminal, from the bytes a reader sends to the plays that a
 * recording playback notes. A test first stores the port's path in the settings and lists it in
 * the catalog, then builds the input and waits for the log line that says the port is open, since
 * bytes are worth sending only from then on. Outcomes arrive through the event loop, so the tests
 * wait for them instead of checking at once.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "base/settings/settings.h"
#include "input/serial_input.h"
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

class SerialInputTest : public ::testing::Test {
 protected:
  // dir_ has to be declared before home_, because members are built in that order and home_ takes
  // its path from dir_.
  SerialInputTest() : home_("OBLANTO_HOME", dir_.path().string()) {}

  testing::TempDir dir_;
  testing::ScopedEnv home_;
  // These are the codes the content knows; another one, such as Z9, ends in the "not found" log
  // line.
  testing::RecordingInputPlayback playback_{{"A12", "B7"}};
  ListedSerialPortCatalog catalog_{{}};
};

TEST_F(SerialInputTest, NoPortSettingMakesNoInput) {
  settings::serialInputPort.set(std::nullopt);
  // The create function gives no object when the setting has no value at all, so a caller has to
  // expect null.
  EXPECT_EQ(SerialInput::create(playback_, catalog_), nullptr);
  settings::serialInputPort.set("");
  EXPECT_NE(SerialInput::create(playback_, catalog_), nullptr);
}

TEST_F(SerialInputTest, CodesFromAPtyPlayOncePerChange) {
  PtyPair pty(dir_.path());
  ASSERT_TRUE(pty.ok());
  settings::serialInputPort.set(pty.playerEnd());
  settings::serialInputParity.set("e");
  catalog_.setPorts({{pty.playerEnd(), "ttyA", std::nullopt}});
  testing::LogLines log;
  SerialInput input(playback_, catalog_, 50ms);
  ASSERT_TRUE(waitUntil([&] { return log.count("Serial Input Port was opened: ttyA") == 1; }));

  // For input that should change nothing there is no event to wait for, so this gives the bytes 30
  // ms to arrive and then runs the event loop up to 20 times, at most 5 ms a round.
  auto sendAndSettle = [&](const std::string& bytes) {
    pty.send(bytes);
    QThread::msleep(30);
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  };
  // The code is cut in two writes with a pause between them and must still play as one A12.
  pty.send("A1");
  QThread::msleep(30);
  pty.send("2\r\n");
  ASSERT_TRUE(waitUntil([&] { return playback_.plays.size() == 1; }));
  EXPECT_EQ(playback_.plays[0], "A12");
  EXPECT_EQ(playback_.triggers[0], TriggerKind::SERIAL_PLAY);
  sendAndSettle("A12\r\n");
  EXPECT_EQ(playback_.plays.size(), 1u) << "the same code twice plays once";
  pty.send("B7\r\n");
  ASSERT_TRUE(waitUntil([&] { return playback_.plays.size() == 2; }));
  // A repeat is measured against the last code alone: A12 plays again because B7 came in between.
  pty.send("A12\r\n");
  ASSERT_TRUE(waitUntil([&] { return playback_.plays.size() == 3; }));
  pty.send("Z9\r\n");
  ASSERT_TRUE(waitUntil([&] { return log.count("Serial Input Port: Z9 was not found in content") == 1; }));
  // The repeat rule covers unknown codes too, so a second Z9 adds no log line.
  sendAndSettle("Z9\r\n");
  EXPECT_EQ(log.count("Serial Input Port: Z9 was not found in content"), 1);
  sendAndSettle(std::string("\xFF\xFE\r\n", 4));
  sendAndSettle(std::string(10000, 'x'));
  // The leading CR LF ends the line of 10,000 x, so that B7 stands on a line of its own.
  sendAndSettle("\r\nB7\r\n");
  // The count goes from 3 to 5 although B7 adds one, so the list also holds a code that was asked
  // for and not found.
  ASSERT_TRUE(waitUntil([&] { return playback_.plays.size() == 5; }));
  EXPECT_EQ(playback_.plays.back(), "B7");
}

TEST_F(SerialInputTest, EachLineEndAReaderMaySendEndsACode) {
  PtyPair pty(dir_.path());
  ASSERT_TRUE(pty.ok());
  settings::serialInputPort.set(pty.playerEnd());
  catalog_.setPorts({{pty.playerEnd(), "ttyA", std::nullopt}});
  testing::LogLines log;
  SerialInput input(playback_, catalog_, 50ms);
  ASSERT_TRUE(waitUntil([&] { return log.count("Serial Input Port was opened") == 1; }));
  // A12 and B7 alternate, also from one line end to the next, because the same code twice in a row
  // would not play.
  const std::vector<std::pair<const char*, std::string>> ends = {{"CR LF", "\r\n"}, {"LF", "\n"}, {"CR", "\r"}};
  for (const auto& [name, end] : ends) {
    const std::size_t before = playback_.plays.size();
    pty.send("A12" + end);
    ASSERT_TRUE(waitUntil([&] { return playback_.plays.size() == before + 1; })) << name;
    pty.send("B7" + end);
    ASSERT_TRUE(waitUntil([&] { return playback_.plays.size() == before + 2; })) << name;
    EXPECT_EQ(playback_.plays[before], "A12") << name;
    EXPECT_EQ(playback_.plays[before + 1], "B7") << name;
  }
  // A stray CR or LF left in a code, or taken for a code of its own, would show up here as not
  // found.
  EXPECT_EQ(log.count("was not found in content"), 0);
}

// A reader set up to send its codes without a line end is heard once each code is through.
TEST_F(SerialInputTest, BareCodesPlayOnceTheLineIsQuiet) {
  PtyPair pty(dir_.path());
  ASSERT_TRUE(pty.ok());
  settings::serialInputPort.set(pty.playerEnd());
  catalog_.setPorts({{pty.playerEnd(), "ttyA", std::nullopt}});
  testing::LogLines log;
  SerialInput input(playback_, catalog_, 50ms);
  ASSERT_TRUE(waitUntil([&] { return log.count("Serial Input Port was opened") == 1; }));
  for (const char* code : {"A12", "B7", "A12"}) {
    const std::size_t before = playback_.plays.size();
    pty.send(code);
    // Waiting for each play keeps the codes apart; sent back to back without a line end they would
    // run together as A12B7.
    ASSERT_TRUE(waitUntil([&] { return playback_.plays.size() == before + 1; })) << code;
    EXPECT_EQ(playback_.plays.back(), code);
  }
  EXPECT_EQ(log.count("was not found in content"), 0);
}

TEST_F(SerialInputTest, UnlistedOrMissingPortIsTriedAgain) {
  const auto file = dir_ / "ttyX";
  settings::serialInputPort.set(file.string());
  testing::LogLines log;
  SerialInput input(playback_, catalog_, 50ms);
  // The catalog is empty and the file does not exist. Each failed try writes its line again, so
  // three lines prove repeated tries.
  ASSERT_TRUE(waitUntil([&] { return log.count("Serial Input Port could not be opened") >= 3; }));
  // Trying to open the port must not create a file at its path.
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(input.isWaiting());
}

TEST_F(SerialInputTest, RemovedDeviceIsOpenedAgainWhenItReturns) {
  auto pty = std::make_unique<PtyPair>(dir_.path());
  ASSERT_TRUE(pty->ok());
  settings::serialInputPort.set(pty->playerEnd());
  catalog_.setPorts({{pty->playerEnd(), "ttyA", std::nullopt}});
  testing::LogLines log;
  SerialInput input(playback_, catalog_, 50ms);
  ASSERT_TRUE(waitUntil([&] { return log.count("Serial Input Port was opened") == 1; }));
  pty.reset();
  // The loss has to be noticed before the new pair appears. Neither the setting nor the catalog is
  // touched afterwards, so the new pair must come up under the same path.
  ASSERT_TRUE(waitUntil([&] { return input.isWaiting(); }));
  pty = std::make_unique<PtyPair>(dir_.path());
  ASSERT_TRUE(pty->ok());
  ASSERT_TRUE(waitUntil([&] { return log.count("Serial Input Port was opened") == 2; }));
  pty->send("B7\r\n");
  ASSERT_TRUE(waitUntil([&] { return playback_.plays.size() == 1; }));
}

TEST(SerialPortCatalog, FileListsTerminalsOnly) {
  testing::TempDir dir;
  PtyPair pty(dir.path());
  ASSERT_TRUE(pty.ok());
  const auto list = dir / "ports";
  {
    // The inner block closes the stream, which writes the text out before the catalog reads the
    // file.
    std::ofstream out(list);
    // Of these entries just the pseudo-terminal may be listed: the first line is a comment, the
    // list itself is a regular file, and the null device is no terminal.
    out << "# the test's ports\n" << pty.playerEnd() << " 0403\n" << (dir / "ports").string() << " 0403\n/dev/null\n";
  }
  FileSerialPortCatalog catalog(list.string());
  const auto ports = catalog.ports();
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(ports[0].path, pty.playerEnd());
  // The vendor number in the file is read as hexadecimal, so 0403 is 1027 and not 403.
  EXPECT_EQ(ports[0].vendorId, 0x0403);
  // A link to a listed device is the listed port.
  const auto link = dir / "link";
  std::filesystem::create_symlink(pty.playerEnd(), link);
  EXPECT_TRUE(catalog.find(link.string()));
  EXPECT_FALSE(catalog.find("/dev/null"));
  EXPECT_TRUE(isTerminalDevice(pty.playerEnd()));
  EXPECT_FALSE(isTerminalDevice("/dev/null"));
  EXPECT_FALSE(isTerminalDevice(list.string()));
}

}  // namespace
}  // namespace oblanto
