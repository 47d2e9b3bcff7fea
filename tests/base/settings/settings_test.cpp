/*
 * Checks typed settings that are kept as one JSON object in a file below OBLANTO_HOME. Tests write
 * raw JSON and read it through the setting objects, or set values and read the raw file back, so
 * both directions are held against the file itself. Defaults and type conversions come first, then
 * what other programs can do to the file: delete it, rewrite it in place, lock it, replace it with
 * a FIFO or die while writing. Those tests fork children and use pipes to reach a known point
 * before they go on.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <sstream>

#include "base/settings/settings.h"
#include "support/comma_locale.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

namespace oblanto::settings {
namespace {

using nlohmann::json;

// `home` must stay declared before `env`: the variable takes its value from the folder's path, and
// since members are destroyed in reverse order, the folder outlives the variable that points to
// it. The setting objects live outside the fixture, so the fresh path is what keeps one test's
// stored values from the next.
class SettingsTest : public ::testing::Test {
 protected:
  oblanto::testing::TempDir home;
  oblanto::testing::ScopedEnv env{"OBLANTO_HOME", home.path().string()};

  std::filesystem::path file() const { return home.path() / "config" / "settings.json"; }
  // Overwrites the file in place and takes no lock, as a foreign program would. The temporary
  // stream closes at the end of its statement, so the whole text is in the file on return.
  void writeRaw(const json& domain) const {
    std::filesystem::create_directories(file().parent_path());
    std::ofstream(file()) << domain.dump();
  }
  // Parses with exceptions off: a missing or malformed file gives a discarded value instead of
  // throwing.
  json readRaw() const {
    std::ifstream in(file());
    return json::parse(in, nullptr, false);
  }
};

// One setting flattened to text and JSON, so that settings of different C++ types fit into one
// vector and compare with ==.
struct Row {
  std::string key;
  std::string type;
  json defaultValue;
  friend bool operator==(const Row&, const Row&) = default;
};
// GoogleTest finds this by argument-dependent lookup and prints a readable row when a comparison
// fails.
void PrintTo(const Row& r, std::ostream* os) { *os << r.key << " " << r.type << " " << r.defaultValue.dump(); }

// Each value type has its own overload, so a default turns into JSON without a detour through
// another type. The JSON library compares numbers by value, so an unsigned 0 equals the plain 0 in
// the expected table.
json describe(bool v) { return v; }
json describe(std::int64_t v) { return v; }
json describe(std::uint64_t v) { return v; }
json describe(std::uint32_t v) { return v; }
json describe(float v) { return v; }
json describe(double v) { return v; }
json describe(const std::string& v) { return v; }
json describe(const Strings& v) { return v; }
json describe(const Number& v) { return v.value; }
// This default is the time of first use and differs from run to run, so a fixed text stands in for
// it; its value is tested separately.
json describe(const TimePoint&) { return "first use"; }
// An empty optional becomes JSON null; a filled one goes to the overload of the type it holds.
template <class T>
json describe(const std::optional<T>& v) { return v ? describe(*v) : json(); }

template <class S>
Row row(const S& s) {
  return {s.key(), std::string(S::typeName()), describe(s.defaultValue())};
}

// The two tables are compared position by position, so a new setting needs a row in both, at the
// same place. Settings whose default already is a JSON object are written out by hand, since row()
// passes the default through describe(), which has no overload for JSON.
TEST_F(SettingsTest, EveryKeyHasItsTypeAndDefault) {
  const std::vector<Row> actual = {
      row(playerisRegistered), row(RegisteredBefore), row(lastSuccessfulHeartbeat), row(serverHost),
      row(playerSerial), row(playerVersion),
      {managedConfiguration.key(), std::string(ManagedConfiguration::typeName()), managedConfiguration.defaultValue()},
      row(lastReboot), row(rebootCount), row(rebootOnWakeup), row(isCommandProxy), row(hasCommandProxy),
      row(contentDrivenSchedule), row(activateGeolocation), row(airserver),
      row(playOnStart), row(lastPlayed), row(fallbackGroup), row(startWithoutContent), row(playerGroups),
      row(adPreloadingEnabled), row(onWebsiteError),
      {playerData.key(), "[String: Any]", playerData.defaultValue()},
      {playerMetaData.key(), "[String: Any]", playerMetaData.defaultValue()},
      {appMetaData.key(), "[String: Any]", appMetaData.defaultValue()},
      row(volumeLevel),
      row(touchTimeout), row(cursor), row(dragFactor), row(swipeEnabled), row(onScreenMenuEnabled), row(menuSize),
      row(infobar), row(homeKitEnabled), row(webservices_enabled), row(advancedLogging),
      row(display_0_isFullscreen), row(display_0_rotation), row(display_0_width), row(display_0_height),
      row(display_0_origin_x), row(display_0_origin_y), row(blur), row(huerotate), row(contrast), row(saturation),
      row(brightness),
      row(playerHasVpnConfiguration), row(playerVpnIsRunning), row(stun_turn_urls), row(stun_turn_username),
      row(stun_turn_password),
      row(sync_enabled), row(sync_master), row(sync_advanced_mode), row(sync_identifier), row(sync_rate_threshold),
      row(sync_world), row(sync_action_delay), row(sync_download_frequency),
      row(flingoType), row(enableFlingoSelection), row(enableFlingoTouchpad), row(flingoTouchpadMinimized),
      row(flingoContainerSize), row(flingoContainerDuration), row(selectedFlingoScreen), row(flingoIPTop),
      row(flingoIPTopLeft), row(flingoIPTopRight), row(flingoIPLeft), row(flingoIPRight), row(flingoIPBottom),
      row(flingoSoundActive),
      row(RFIDReaderActive), row(RFIDReaderPort), row(RFIDReaderRange), row(RFIDReaderTimeout), row(RFIDReaderBuzzer),
      row(RFIDReaderUrl),
      row(serialInputPort), row(serialInputBaudrate), row(serialInputDataBits), row(serialInputStopBits),
      row(serialInputParity),
  };
  // A default-constructed json is null, the same value describe() gives for an empty optional.
  const json none;
  const std::vector<Row> expected = {
      {"playerisRegistered", "Bool", false}, {"RegisteredBefore", "Bool", false},
      {"lastSuccessfulHeartbeat", "Date?", none}, {"serverHost", "String?", none},
      {"playerSerial", "String?", none}, {"playerVersion", "String", ""},
      {"com.apple.configuration.managed", "[String: Any]", json::object()},
      {"lastReboot", "Date", "first use"}, {"rebootCount", "UInt32", 0}, {"rebootOnWakeup", "Bool", false},
      {"isCommandProxy", "Bool", false}, {"hasCommandProxy", "String?", none},
      {"contentDrivenSchedule", "Bool", false}, {"activateGeolocation", "Bool", false}, {"airserver", "Bool", false},
      {"playOnStart", "String", "home"}, {"lastPlayed", "String", ""}, {"fallbackGroup", "String", ""},
      {"startWithoutContent", "Bool", false}, {"playerGroups", "[String]", json::array()},
      {"adPreloadingEnabled", "Bool", true}, {"onWebsiteError", "String", "continue"},
      {"playerData", "[String: Any]", json::object()}, {"playerMetaData", "[String: Any]", json::object()},
      {"appMetaData", "[String: Any]", json::object()}, {"volumeLevel", "Float", 1.0},
      {"touchTimeout", "Float", 0.0}, {"cursor", "String", "none"}, {"dragFactor", "Double", 1.3},
      {"swipeEnabled", "Bool", true}, {"onScreenMenuEnabled", "Bool", false}, {"menuSize", "CGFloat", 1.0},
      {"infobar", "Bool", false}, {"homeKitEnabled", "Bool", false}, {"webservices_enabled", "Bool", false},
      {"advancedLogging", "Bool", false},
      {"display_0_isFullscreen", "Bool", true}, {"display_0_rotation", "CGFloat", 0.0},
      {"display_0_width", "CGFloat?", none}, {"display_0_height", "CGFloat?", none},
      {"display_0_origin_x", "CGFloat", 0.0}, {"display_0_origin_y", "CGFloat", 0.0}, {"blur", "CGFloat", 0.0},
      {"huerotate", "Double", 0.0}, {"contrast", "Double", 1.0}, {"saturation", "Double", 1.0},
      {"brightness", "Double", 0.0},
      {"playerHasVpnConfiguration", "Bool", false}, {"playerVpnIsRunning", "Bool", false},
      {"stun_turn_urls", "[String]?", none}, {"stun_turn_username", "String", "oblanto"},
      {"stun_turn_password", "String", ""},
      {"sync_enabled", "Bool", false}, {"sync_master", "Bool", false}, {"sync_advanced_mode", "Bool", false},
      {"sync_identifier", "String", ""}, {"sync_rate_threshold", "Double", 0.0}, {"sync_world", "Bool", false},
      {"sync_action_delay", "Double", 0.0}, {"sync_download_frequency", "Double", 1.0},
      {"flingoType", "String", "off"}, {"enableFlingoSelection", "Bool", false},
      {"enableFlingoTouchpad", "Bool", false}, {"flingoTouchpadMinimized", "Bool", false},
      {"flingoContainerSize", "Float", 1.0}, {"flingoContainerDuration", "Float", 20.0},
      {"selectedFlingoScreen", "String", ""}, {"flingoIPTop", "String", ""}, {"flingoIPTopLeft", "String", ""},
      {"flingoIPTopRight", "String", ""}, {"flingoIPLeft", "String", ""}, {"flingoIPRight", "String", ""},
      {"flingoIPBottom", "String", ""}, {"flingoSoundActive", "Bool", false},
      {"RFIDReaderActive", "Bool", false}, {"RFIDReaderPort", "String?", none}, {"RFIDReaderRange", "Int", 100},
      {"RFIDReaderTimeout", "Int", 10}, {"RFIDReaderBuzzer", "Bool", true}, {"RFIDReaderUrl", "String", ""},
      {"serialInputPort", "String?", none}, {"serialInputBaudrate", "NSNumber", 9600},
      {"serialInputDataBits", "UInt", 8}, {"serialInputStopBits", "UInt", 1}, {"serialInputParity", "String", "N"},
  };
  // Stops the test when the lengths differ, since the loop indexes both tables by the same number.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(actual[i], expected[i]) << "row " << i;
}

TEST_F(SettingsTest, AFreshPlayerReadsEveryDefault) {
  EXPECT_EQ(playOnStart.get(), "home");
  EXPECT_EQ(volumeLevel.get(), 1.0f);
  EXPECT_TRUE(swipeEnabled.get());
  EXPECT_TRUE(display_0_isFullscreen.get());
  EXPECT_EQ(flingoType.get(), "off");
  EXPECT_EQ(serverHost.get(), std::nullopt);
  EXPECT_EQ(dragFactor.get(), 1.3);
  EXPECT_FALSE(std::filesystem::exists(file())) << "reading never creates the file";
}

// A stored value that does not fit its type is mostly answered with the setting's default, not
// with a near match: 3.5 for RFIDReaderRange reads as 100, while 30.0 for RFIDReaderTimeout is
// whole and reads as 30. Where it can, the table stores a value whose forced conversion would
// differ from the default, so that the two outcomes can be told apart.
TEST_F(SettingsTest, StoredValuesReadByTheRulesOfTheirType) {
  writeRaw({{"swipeEnabled", "no"},           // a text answers no Bool
            {"infobar", 1},                   // the number 1 answers true
            {"homeKitEnabled", 2},            // 2 is no Bool
            {"RFIDReaderRange", 3.5},         // 3.5 is no Int
            {"RFIDReaderTimeout", 30.0},      // a whole floating number is
            {"RFIDReaderBuzzer", "false"},
            {"rebootCount", -1},
            {"serialInputDataBits", 7},
            {"dragFactor", "2"},              // the Double rule converts numeric texts
            {"contrast", "letters"},          // and answers 0.0 for the rest
            {"saturation", true},
            {"brightness", 0.5},
            {"menuSize", "2"},                // CGFloat follows the common rule
            {"volumeLevel", 0.35},
            {"playerGroups", json::array({"a", 1})},
            {"serverHost", 5},
            {"lastSuccessfulHeartbeat", "2024-05-01T10:00:00Z"},
            {"serialInputBaudrate", 115200},
            {"playOnStart", nullptr}});
  EXPECT_TRUE(swipeEnabled.get());
  EXPECT_TRUE(infobar.get());
  EXPECT_FALSE(homeKitEnabled.get());
  EXPECT_EQ(RFIDReaderRange.get(), 100);
  EXPECT_EQ(RFIDReaderTimeout.get(), 30);
  EXPECT_TRUE(RFIDReaderBuzzer.get());
  // -1 falls back to the default 0; a plain cast to 32 unsigned bits would give 4294967295.
  EXPECT_EQ(rebootCount.get(), 0u);
  EXPECT_EQ(serialInputDataBits.get(), 7u);
  EXPECT_EQ(dragFactor.get(), 2.0);
  // 0.0 is the answer of the text conversion; the default of contrast is 1.0.
  EXPECT_EQ(contrast.get(), 0.0);
  // A Bool is not converted as a text is, so the default 1.0 comes back rather than 0.0.
  EXPECT_EQ(saturation.get(), 1.0);
  EXPECT_EQ(brightness.get(), 0.5);
  EXPECT_EQ(menuSize.get(), 1.0);
  EXPECT_EQ(volumeLevel.get(), 0.35f);
  // One element that is no text rejects the whole list; "a" is not kept on its own.
  EXPECT_TRUE(playerGroups.get().empty());
  EXPECT_EQ(serverHost.get(), std::nullopt);
  // A date written as text is not parsed, so the optional setting has no value.
  EXPECT_EQ(lastSuccessfulHeartbeat.get(), std::nullopt);
  EXPECT_EQ(serialInputBaudrate.get().toInt(), 115200);
  // A stored null counts like a missing key.
  EXPECT_EQ(playOnStart.get(), "home");
}

TEST_F(SettingsTest, WritesRoundTripAndNoValueRemovesTheKey) {
  serverHost.set("example.net");
  volumeLevel.set(0.35f);
  // The fraction of a second makes the round trip fail if the stored form keeps whole seconds
  // only.
  const auto when = std::chrono::system_clock::from_time_t(1714557600) + std::chrono::microseconds(123456);
  lastSuccessfulHeartbeat.set(when);
  stun_turn_urls.set(Strings{"stun:a", "turn:b"});
  display_0_width.set(1280.5);
  playerMetaData.set(json{{"room", "lobby"}});
  EXPECT_EQ(serverHost.get(), "example.net");
  EXPECT_EQ(volumeLevel.get(), 0.35f);
  EXPECT_EQ(lastSuccessfulHeartbeat.get(), when);
  EXPECT_EQ(stun_turn_urls.get(), (Strings{"stun:a", "turn:b"}));
  EXPECT_EQ(display_0_width.get(), 1280.5);
  EXPECT_EQ(playerMetaData.get()["room"], "lobby");
  // Looks into the file itself, since get() alone could be answered from memory.
  EXPECT_EQ(readRaw()["serverHost"], "example.net");

  serverHost.set(std::nullopt);
  // This key was not stored before, so removing a missing key must work too.
  RFIDReaderPort.set(std::nullopt);
  EXPECT_FALSE(readRaw().contains("serverHost"));
  EXPECT_EQ(serverHost.get(), std::nullopt);
  // 0.35f widened to a double is slightly off 0.35, so the stored number is compared with the
  // float.
  EXPECT_EQ(readRaw()["volumeLevel"], 0.35f) << "the other keys stay";
}

TEST_F(SettingsTest, AComputedDefaultIsTakenOnceAtFirstUse) {
  const auto first = lastReboot.get();
  EXPECT_EQ(lastReboot.get(), first);
  // The bound is wide because the first use may lie in an earlier test of the same process.
  EXPECT_LT(std::chrono::abs(std::chrono::system_clock::now() - first), std::chrono::hours(1));
}

TEST_F(SettingsTest, AHandEditIsSeenByTheNextRead) {
  flingoType.set("actor");
  EXPECT_EQ(flingoType.get(), "actor");
  // An editor rewrites the file in place, keeping its inode.
  {
    // With the inode unchanged, a cache that watched only the inode would go on answering "actor".
    std::fstream out(file(), std::ios::in | std::ios::out | std::ios::trunc);
    out << R"({"flingoType": "controller"})";
  }
  EXPECT_EQ(flingoType.get(), "controller");
}

// A settings file that was read and is then deleted drops every setting to its default, and one
// line says so: not a player that never had one, and not every read after it.
TEST_F(SettingsTest, ADeletedFileIsSaidOnceAndEverySettingTakesItsDefault) {
  oblanto::testing::LogLines log;
  EXPECT_EQ(flingoType.get(), "off");
  // No file has been read yet, so its absence is normal and not logged.
  EXPECT_EQ(log.count("is gone"), 0);
  writeRaw({{"flingoType", "actor"}, {"serverHost", "mgmt.example"}});
  ASSERT_EQ(flingoType.get(), "actor");
  std::filesystem::remove(file());
  // Three rounds of two reads are six chances to log; the count below allows one line.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(flingoType.get(), "off");
    EXPECT_EQ(serverHost.get(), std::nullopt);
  }
  EXPECT_EQ(log.count("Settings file " + file().string() + " is gone; every setting takes its default"), 1);
  // A good read of a new file arms the message again, so the second deletion brings the count to
  // 2.
  writeRaw({{"flingoType", "actor"}});
  ASSERT_EQ(flingoType.get(), "actor");
  std::filesystem::remove(file());
  EXPECT_EQ(flingoType.get(), "off");
  EXPECT_EQ(log.count("is gone"), 2);
}

TEST_F(SettingsTest, AnUnreadableFileReadsDefaultsAndIsKeptAsideOnTheNextWrite) {
  // Creates the folder first, which the plain stream on the next line would not do.
  writeRaw(json::object());
  std::ofstream(file()) << "{\"flingoType\": \"actor\",";  // cut short
  // This file was not read while it was whole, so there are no last good values to fall back on
  // and the default answers.
  EXPECT_EQ(flingoType.get(), "off");
  sync_identifier.set("wall-1");
  EXPECT_EQ(sync_identifier.get(), "wall-1");
  EXPECT_TRUE(std::filesystem::exists(file().string() + ".broken"));
}

// Forks and runs `body` in the child; only the parent returns. The child leaves through _exit, so
// it skips the destructors of the test and the exit handlers, which belong to the parent's run.
pid_t runChild(const std::function<void()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  return pid;
}

// Two children each add 40 keys of their own to the same file at the same time. A write that
// started from a copy older than the other child's last write would drop a key, so all 80 must be
// there at the end.
TEST_F(SettingsTest, WritesOfOtherProcessesAreSeenAndNotLost) {
  std::vector<pid_t> children;
  for (int c = 0; c < 2; ++c) {
    children.push_back(runChild([c] {
      for (int i = 0; i < 40; ++i) SettingsFile::standard()->set("child" + std::to_string(c) + "_" + std::to_string(i), i);
    }));
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // The parent reads after both children have ended. Stored numbers run from 0 to 39, so the
  // fallback -1 below can only mean a lost key.
  const auto domain = SettingsFile::standard()->snapshot();
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 40; ++i) EXPECT_EQ(domain.value("child" + std::to_string(c) + "_" + std::to_string(i), -1), i);
}

// Another program rewrites the file in place, without the writers' lock ("cmd > settings.json"):
// it truncates the file, writes half of the new text, and finishes after `pause` or when told to.
struct InPlaceWriter {
  // Stays or becomes -1 when the setup fails or the child does not report the halfway point; tests
  // assert that it is positive before they go on.
  pid_t pid = -1;
  // Parent to child: a byte, or the closing of the parent's end, ends the pause early.
  int go[2] = {-1, -1};
  // Child to parent: one byte says that the first half is in the file.
  int halfway[2] = {-1, -1};

  // Returns only once the first half is written, so the code after it surely meets a cut-off file,
  // unless the pause has already run out.
  InPlaceWriter(const std::filesystem::path& file, const std::string& text, std::chrono::milliseconds pause) {
    if (pipe(go) != 0 || pipe(halfway) != 0) return;
    pid = fork();
    if (pid == 0) {
      // If the child kept its copy of this end, it would not see a hangup when the parent closes
      // its own.
      close(go[1]);
      close(halfway[0]);
      // The descriptor stays with this inode, so if the store renames the file meanwhile, the
      // second half still goes into the renamed one.
      const int fd = open(file.c_str(), O_WRONLY | O_TRUNC);
      const std::size_t half = text.size() / 2;
      if (fd < 0 || write(fd, text.data(), half) != ssize_t(half)) _exit(1);
      const char tick = 1;
      if (write(halfway[1], &tick, 1) != 1) _exit(1);
      pollfd told{go[0], POLLIN, 0};
      // The result does not matter: a byte, a hangup and a timeout all lead to writing the second
      // half.
      poll(&told, 1, int(pause.count()));
      if (write(fd, text.data() + half, text.size() - half) != ssize_t(text.size() - half)) _exit(1);
      close(fd);
      _exit(0);
    }
    close(go[0]);
    // With this copy closed, a child that fails early shows up as end of file, and the read below
    // returns 0 instead of waiting.
    close(halfway[1]);
    char tick = 0;
    pollfd half{halfway[0], POLLIN, 0};
    if (poll(&half, 1, 30000) != 1 || read(halfway[0], &tick, 1) != 1) pid = -1;
  }
  // Lets the writer finish and waits for it (bounded by its own pause).
  bool finish() {
    // The writer may have finished on its own already: a write to its pipe must not end the test.
    signal(SIGPIPE, SIG_IGN);
    const char tick = 1;
    (void)!write(go[1], &tick, 1);
    int status = 0;
    // The pid is tested first because waitpid with -1 would wait for any child of the process.
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  // Closing `go` also releases a writer that is still pausing, for example after a failed
  // assertion.
  ~InPlaceWriter() {
    close(go[1]);
    close(halfway[0]);
  }
};

TEST_F(SettingsTest, AFileOverwrittenInPlaceIsReadAsItsLastGoodReadWhileHalfWritten) {
  writeRaw({{"serverHost", "mgmt.example"}, {"flingoType", "actor"}, {"lastPlayed", "G1"}});
  // This read matters: it gives the store the good values it must fall back on below.
  EXPECT_EQ(serverHost.get(), "mgmt.example");

  const std::string next = json{{"serverHost", "mgmt.example"}, {"flingoType", "controller"},
                                {"lastPlayed", "G1"}, {"swipeEnabled", false}}.dump(2);
  // The long pause keeps the writer halfway during the reads; finish() ends it at once, so the
  // test does not take 30 seconds.
  InPlaceWriter writer(file(), next, std::chrono::seconds(30));
  ASSERT_GT(writer.pid, 0);
  // Half written: the values of the last good read, not the defaults.
  EXPECT_EQ(serverHost.get(), "mgmt.example");
  EXPECT_EQ(flingoType.get(), "actor");
  EXPECT_EQ(lastPlayed.get(), "G1");
  ASSERT_TRUE(writer.finish());
  EXPECT_EQ(flingoType.get(), "controller");
  // Its default is true, so false can only come from the completed new file.
  EXPECT_FALSE(swipeEnabled.get());
}

TEST_F(SettingsTest, AWriteMeetingAHalfWrittenFileWaitsForItsWriter) {
  writeRaw({{"serverHost", "mgmt.example"}, {"lastPlayed", "G1"}});
  EXPECT_EQ(serverHost.get(), "mgmt.example");
  const std::string next = json{{"serverHost", "mgmt.example"}, {"lastPlayed", "G1"}, {"flingoType", "actor"}}.dump();
  // The writer finishes well within the settle time of the store.
  InPlaceWriter writer(file(), next, std::chrono::milliseconds(60));
  ASSERT_GT(writer.pid, 0);
  // The store meets half a JSON text here. It must wait for the rest and then add its key to the
  // new content, not to the values it read before.
  sync_identifier.set("wall-1");
  ASSERT_TRUE(writer.finish());

  const json domain = readRaw();
  EXPECT_EQ(domain.value("serverHost", ""), "mgmt.example");
  // Only the other program wrote this key, so it proves that the write was based on the finished
  // file.
  EXPECT_EQ(domain.value("flingoType", ""), "actor");
  EXPECT_EQ(domain.value("sync_identifier", ""), "wall-1");
  // A file kept aside would mean that the half-written text had been taken for a broken one.
  EXPECT_FALSE(std::filesystem::exists(file().string() + ".broken"));
}

TEST_F(SettingsTest, AWriteMeetingAFileThatStaysBrokenKeepsEveryKeyOfTheLastGoodRead) {
  writeRaw({{"serverHost", "mgmt.example"}, {"lastPlayed", "G1"}, {"rebootCount", 3}});
  EXPECT_EQ(serverHost.get(), "mgmt.example");
  // Keys are dumped in sorted order, so "outside" comes first and its 200 characters put the
  // midpoint inside that text. The half in the file therefore ends in an open string and cannot be
  // parsed.
  const std::string next = json{{"serverHost", "other.example"}, {"outside", std::string(200, 'x')}}.dump();
  InPlaceWriter writer(file(), next, std::chrono::seconds(30));
  ASSERT_GT(writer.pid, 0);
  sync_identifier.set("wall-1");  // the writer is still stuck halfway
  // The store has already put its own file in place, so the second half must not land in it.
  ASSERT_TRUE(writer.finish());

  const json domain = readRaw();
  EXPECT_EQ(domain.value("serverHost", ""), "mgmt.example");
  EXPECT_EQ(domain.value("lastPlayed", ""), "G1");
  EXPECT_EQ(domain.value("rebootCount", 0), 3);
  EXPECT_EQ(domain.value("sync_identifier", ""), "wall-1");
  // What the other program wrote is kept aside, whole: it went on writing into the file it had open.
  std::ifstream aside(file().string() + ".broken");
  EXPECT_EQ(json::parse(aside, nullptr, false).value("serverHost", ""), "other.example");
}

TEST_F(SettingsTest, AnOversizedFileIsNotReadAndTheLastGoodValuesStay) {
  writeRaw({{"serverHost", "mgmt.example"}, {"lastPlayed", "G1"}});
  EXPECT_EQ(serverHost.get(), "mgmt.example");
  // The padding alone is as long as the limit, so the keys and quotes around it push the file
  // over.
  json huge = {{"serverHost", "other.example"}, {"pad", std::string(SettingsFile::kMaxBytes, 'x')}};
  writeRaw(huge);
  EXPECT_EQ(serverHost.get(), "mgmt.example");
  sync_identifier.set("wall-1");
  const json domain = readRaw();
  EXPECT_EQ(domain.value("lastPlayed", ""), "G1");
  EXPECT_EQ(domain.value("sync_identifier", ""), "wall-1");
  // The small size shows that the write started from the last good values and did not carry the
  // padding along.
  EXPECT_LT(std::filesystem::file_size(file()), 4096u);
}

// Storing a value that is already there must return even while the writers' lock is taken. A child
// holds the lock, and the set runs on a second thread, so a set that blocks makes the test fail
// instead of hang.
TEST_F(SettingsTest, AWriteThatChangesNothingNeedsNoLock) {
  flingoType.set("actor");
  // Another process holds the writers' lock for as long as the test runs.
  int held[2];
  ASSERT_EQ(pipe(held), 0);
  const pid_t holder = runChild([&] {
    const int fd = open((file().string() + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
    flock(fd, LOCK_EX);
    // Sent only after the lock is held; without this signal the set could run before the lock is
    // taken and prove nothing.
    const char tick = 1;
    if (write(held[1], &tick, 1) != 1) _exit(1);
    pause();
  });
  char tick = 0;
  ASSERT_EQ(read(held[0], &tick, 1), 1);

  auto done = std::async(std::launch::async, [] { flingoType.set("actor"); });
  const bool returned = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // Must come before the function ends: the kernel drops the lock when its holder dies, which
  // frees a blocked set. The future's destructor waits for that thread and would otherwise not
  // return.
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_TRUE(returned);
}

// An abandoned file is recognized by a leading dot, the settings file's own name, ".tmp-" and a
// suffix. The first two names match and are counted; the other two differ in one part each and
// must survive.
TEST_F(SettingsTest, TemporaryFilesOfInterruptedWritesAreRemovedAtStart) {
  flingoType.set("actor");
  const auto folder = file().parent_path();
  for (const char* name : {".settings.json.tmp-a1B2c3", ".settings.json.tmp-zzzzzz"}) std::ofstream(folder / name) << "{";
  std::ofstream(folder / ".other.json.tmp-a1B2c3") << "{";  // another file's, kept
  std::ofstream(folder / "settings.json.tmp-a1B2c3") << "{";  // not the writer's pattern, kept
  EXPECT_EQ(SettingsFile::standard()->removeAbandonedTemporaryFiles(), 2);
  EXPECT_FALSE(std::filesystem::exists(folder / ".settings.json.tmp-a1B2c3"));
  EXPECT_TRUE(std::filesystem::exists(folder / ".other.json.tmp-a1B2c3"));
  EXPECT_TRUE(std::filesystem::exists(folder / "settings.json.tmp-a1B2c3"));
  EXPECT_EQ(flingoType.get(), "actor");
}

// A child rewrites the settings without end and is killed at a moment it cannot prepare for.
// Whatever is then in the file must parse and belong to a single generation, as it would if a new
// file replaced the old one in one step.
TEST_F(SettingsTest, AWriterKilledMidWriteLeavesTheOldOrTheNewFile) {
  for (int round = 0; round < 12; ++round) {
    int progress[2];
    ASSERT_EQ(pipe(progress), 0);
    const pid_t pid = runChild([&] {
      close(progress[0]);
      for (int generation = 1;; ++generation) {
        // A large value makes every write span many blocks.
        json meta = json::object();
        // 400 texts of 64 characters make 25,600 bytes. The letter follows the generation, 'b' for
        // 1 and 'c' for 2, so a mix of two writes would be visible.
        for (int k = 0; k < 400; ++k) meta["k" + std::to_string(k)] = std::string(64, char('a' + generation % 26));
        meta["generation"] = generation;
        playerMetaData.set(meta);
        rebootCount.set(static_cast<std::uint32_t>(generation));
        // Each tick follows two completed writes, so the parent knows how far the child has got at
        // least.
        const char tick = 1;
        if (write(progress[1], &tick, 1) != 1) _exit(1);
      }
    });
    // Without this the read below would wait for good if the child died, as the parent itself
    // would still hold the write end.
    close(progress[1]);
    char ticks[8];
    // Runs from 1 to 5 ticks, for instance 1 + 7 % 5 = 3 in round 7, so the kills do not all fall
    // after the same generation.
    const std::size_t wanted = 1 + round % 5;
    std::size_t got = 0;
    while (got < wanted) {
      // Asks for no more than the missing ticks and adds up what arrives, since a pipe may hand
      // over fewer bytes than asked for.
      const auto n = read(progress[0], ticks, wanted - got);
      ASSERT_GT(n, 0);
      got += static_cast<std::size_t>(n);
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(progress[0]);

    const json domain = readRaw();
    ASSERT_FALSE(domain.is_discarded()) << "round " << round;
    const auto meta = playerMetaData.get();
    ASSERT_TRUE(meta.contains("generation"));
    const int generation = meta["generation"].get<int>();
    // After three ticks generation 3 has been stored, and the bound asks for at least 2.
    EXPECT_GE(generation, static_cast<int>(wanted) - 1);
    // The generation number and this entry are separate keys; they agree only if both come from
    // the same write.
    EXPECT_EQ(meta["k399"], std::string(64, char('a' + generation % 26)));
  }
  // What the kills left beside the file goes at the next start.
  SettingsFile::standard()->removeAbandonedTemporaryFiles();
  for (const auto& entry : std::filesystem::directory_iterator(file().parent_path()))
    EXPECT_EQ(entry.path().filename().string().find(".settings.json.tmp-"), std::string::npos) << entry.path();
}

// The Double rule converts a stored text as the C locale reads it, whatever the process locale.
TEST_F(SettingsTest, DoubleTextsReadWithAPointUnderADecimalCommaLocale) {
  oblanto::testing::ScopedCommaLocale comma;
  // Without such a locale the cases would pass even for a conversion that follows the process
  // locale.
  ASSERT_TRUE(comma.active()) << "no locale with a decimal comma could be made";
  // Blanks around the number are accepted, but the rest must be a complete finite number: "2.5x"
  // gives 0.0, not 2.5. As the default of dragFactor is 1.3, a 0.0 shows that the text went
  // through the conversion and failed there.
  const std::pair<json, double> cases[] = {
      {"2.5", 2.5}, {" 2.5\n", 2.5}, {"-0.75", -0.75}, {"1e2", 100.0}, {"+3", 3.0},
      {"2,5", 0.0}, {"+-2.5", 0.0},  {"2.5x", 0.0},    {"inf", 0.0},   {"", 0.0},
  };
  for (const auto& [stored, value] : cases) {
    writeRaw({{"dragFactor", stored}});
    EXPECT_EQ(dragFactor.get(), value) << stored.dump();
  }
}

// What `body` answers, run in a child process; none when the child does not answer within a
// generous bound (then it is killed): a read that waits on a FIFO must not stop the test.
std::optional<std::string> answerOfChild(const std::function<std::string()>& body) {
  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    const std::string answer = body();
    (void)!write(out[1], answer.data(), answer.size());
    _exit(0);
  }
  // With the parent's copy of the write end closed, the child's exit shows up as end of file,
  // which is what ends the loop below.
  close(out[1]);
  std::string answer;
  bool ended = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!ended && std::chrono::steady_clock::now() < end) {
    pollfd ready{out[0], POLLIN, 0};
    // Waits in slices of a second, so the deadline is checked again even when the child stays
    // silent.
    if (poll(&ready, 1, 1000) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(out[0], buffer, sizeof(buffer));
    if (n > 0) answer.append(buffer, std::size_t(n));
    else ended = true;
  }
  close(out[0]);
  // Must precede waitpid, which would otherwise wait for a child stuck on the FIFO.
  if (!ended) kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  if (!ended) return std::nullopt;
  return answer;
}

// Puts a FIFO in the place of `path`; with `held`, a writer holds it open with bytes in it.
struct FifoInPlace {
  std::filesystem::path path;
  // Stays -1 without a writer, and the destructor then has nothing to close.
  int writer = -1;
  FifoInPlace(std::filesystem::path place, bool held) : path(std::move(place)) {
    // mkfifo fails when the name is already taken, so the regular file has to go first.
    std::filesystem::remove(path);
    if (mkfifo(path.c_str(), 0600) != 0) return;
    // On Linux, opening a FIFO for reading and writing succeeds without another party. Opening it
    // non-blocking for writing alone would fail while there is no reader.
    if (held) writer = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // The 30 bytes are valid JSON with a host of their own, so a reader that took them in would be
    // noticed by its answer.
    if (writer >= 0) (void)!write(writer, R"({"serverHost": "fifo.example"})", 30);
  }
  ~FifoInPlace() {
    if (writer >= 0) close(writer);
    struct stat status {};
    // A write of the store may have put a regular file in this place by now; that one must stay,
    // so only a FIFO is removed.
    if (lstat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode)) std::filesystem::remove(path);
  }
};

// A FIFO in the settings file's place, with or without a writer, is not waited on: reads answer
// at once the values of the last good read (logged once), a write moves it aside and writes those
// values with its own, and a regular file put back is read again.
TEST_F(SettingsTest, AFifoInTheFilesPlaceIsNotWaitedOnAndTheLastGoodValuesStay) {
  // The two cases would block differently: without a writer an ordinary open for reading waits,
  // and with one the read finds no end of file.
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "a writer holds it open" : "no writer");
    writeRaw({{"serverHost", "mgmt.example"}, {"flingoType", "actor"}});
    // The children below are forked from this process and inherit its memory, so this read
    // supplies their last good values.
    ASSERT_EQ(serverHost.get(), "mgmt.example");
    {
      // The block removes the FIFO before writeRaw runs again, whose plain open for writing would
      // wait for a reader.
      FifoInPlace fifo(file(), held);
      const auto read = answerOfChild([] {
        oblanto::testing::LogLines log;
        const std::string values = serverHost.get().value_or("-") + " " + flingoType.get();
        (void)serverHost.get();
        // Three reads were made, and the test expects one log line from them.
        return values + " " + std::to_string(log.count("is not a regular file"));
      });
      ASSERT_EQ(read, "mgmt.example actor 1");
    }
    writeRaw({{"serverHost", "mgmt.example"}, {"flingoType", "controller"}});
    // Besides checking the recovery, this makes "controller" the last good value that the next
    // child must write back.
    EXPECT_EQ(flingoType.get(), "controller");

    FifoInPlace fifo(file(), held);
    const auto written = answerOfChild([] {
      sync_identifier.set("wall-1");
      return std::string("written");
    });
    ASSERT_EQ(written, "written");
    struct stat status {};
    ASSERT_EQ(stat(file().c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    const json domain = readRaw();
    EXPECT_EQ(domain.value("flingoType", ""), "controller");
    EXPECT_EQ(domain.value("sync_identifier", ""), "wall-1");
    // The FIFO itself has been renamed, not copied, so it is found here under the new name.
    ASSERT_EQ(stat((file().string() + ".broken").c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    // The FIFO's destructor looks only at the old path, so the renamed one is removed here before
    // the next round.
    std::filesystem::remove(file().string() + ".broken");
  }
}

// A FIFO in the managed configuration's place is not waited on: it reads as no configuration, and a
// regular file put back is read.
TEST_F(SettingsTest, AFifoInTheManagedConfigurationsPlaceReadsAsNone) {
  const auto managed = home.path() / "managed.json";
  oblanto::testing::ScopedEnv config{"OBLANTO_MANAGED_CONFIG", managed.string()};
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "a writer holds it open" : "no writer");
    {
      FifoInPlace fifo(managed, held);
      // Each read builds a new ManagedConfiguration. The child answers "none" for a missing
      // serial, followed by the number of log lines about the file's kind.
      const auto read = answerOfChild([] {
        oblanto::testing::LogLines log;
        const std::string serial = ManagedConfiguration().text("MDMSerial").value_or("none");
        return serial + " " + std::to_string(log.count("it is not a regular file"));
      });
      ASSERT_EQ(read, "none 1");
    }
    // A FIFO left in this place would make the stream on the next line wait for a reader; removing
    // a path that is already gone does no harm.
    std::filesystem::remove(managed);
    std::ofstream(managed) << R"({"MDMSerial": "S-2"})";
    EXPECT_EQ(ManagedConfiguration().text("MDMSerial"), "S-2");
  }
}

TEST_F(SettingsTest, WorldSyncIntervalFallsBackForZeroOrLess) {
  // 0 and -3 fall back to 1.0. The text "2.5" passes through the Double conversion first and is
  // then used like the number.
  const std::vector<std::pair<json, double>> cases = {{0, 1.0}, {-3, 1.0}, {2.5, 2.5}, {"2.5", 2.5}};
  for (const auto& [stored, interval] : cases) {
    writeRaw({{"sync_download_frequency", stored}});
    EXPECT_EQ(worldSyncDownloadInterval(), interval) << stored.dump();
  }
}

// These reads take a bare key, with no setting object to supply a default, so an absent key gives
// the zero value of the type or no value. The Double read converts texts here as well: "0.5" gives
// 0.5.
TEST_F(SettingsTest, DirectReadsAnswerFalseZeroOrNoValueWhenAbsent) {
  EXPECT_FALSE(boolForKey(kForceClickKey));
  EXPECT_EQ(doubleForKey(kInputWidthKey), 0.0);
  EXPECT_EQ(stringForKey(kCursorNameKey), std::nullopt);
  writeRaw({{"force_click", true}, {"input_width", "0.5"}, {"cursorName", "hand"}});
  EXPECT_TRUE(boolForKey(kForceClickKey));
  EXPECT_EQ(doubleForKey(kInputWidthKey), 0.5);
  EXPECT_EQ(stringForKey(kCursorNameKey), "hand");
}

}  // namespace
}  // namespace oblanto::settings
