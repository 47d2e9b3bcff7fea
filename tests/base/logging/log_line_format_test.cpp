/*
 * Builds the file line and the console line from log records and compares them with literal text,
 * then checks the short source name taken from a path. The records carry one fixed UTC instant
 * while the file line prints local time, so the fixture pins TZ for each test. A table sends each
 * record through both formatters, and a second test formats one record under two zones.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/model/log_line_format.h"
#include "base/model/time_zone.h"

namespace oblanto {
namespace {

class LogLineFormatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // The text is copied before setenv runs, because the pointer from getenv need not hold the old
    // value afterwards. An empty optional means that TZ was not set at all.
    savedTz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
    setenv("TZ", "Europe/Zurich", 1);
  }
  // TZ belongs to the whole process, so later tests would otherwise run in Zurich time. If it was
  // absent before, it is removed, not left as an empty string.
  void TearDown() override {
    if (savedTz_) setenv("TZ", savedTz_->c_str(), 1);
    else unsetenv("TZ");
  }
  // 2026-12-16 15:04:05.678 UTC = 16:04:05 in Zurich (winter time)
  static TimePoint sampleTime() {
    return TimeZone::utc().fromLocal({2026, 12, 16, 15, 4, 5, 678});
  }
  std::optional<std::string> savedTz_;
};

// One record and its two expected lines. An empty function leaves out the dot as well:
// "player_window", not "player_window.".
struct LineCase {
  int flag;
  const char* file;
  const char* function;
  const char* text;
  const char* fileLine;
  const char* consoleLine;
};

TEST_F(LogLineFormatTest, FileAndConsoleLinesForEveryLevel) {
  const LineCase cases[] = {
      {1, "/src/app/app_delegate.cpp", "setFullscreenOptions", "failed",
       "2026-12-16 16:04:05 ERROR: app_delegate - failed", "\U0001F7E5 ERROR app_delegate.setFullscreenOptions - failed"},
      {2, "player_window.cpp", "", "low disk", "2026-12-16 16:04:05 WARNING: player_window - low disk",
       "\U0001F7E8 WARNING player_window - low disk"},
      {4, "a/b/network_path.cpp", "pathUpdate", "device is reachable via wifi",
       "2026-12-16 16:04:05 INFO: network_path - device is reachable via wifi",
       "\U0001F7E6 INFO network_path.pathUpdate - device is reachable via wifi"},
      {8, "x.h", "f", "debug", "2026-12-16 16:04:05 DEBUG: x - debug", "\U0001F7E9 DEBUG x.f - debug"},
      {16, "AppDelegate.swift", "", "setting FullscreenMode",
       "2026-12-16 16:04:05 VERBOSE: AppDelegate - setting FullscreenMode",
       "\U0001F7EA VERBOSE AppDelegate - setting FullscreenMode"},
      // several bits, or none: VERBOSE in both formats
      {3, "m.cpp", "", "two bits", "2026-12-16 16:04:05 VERBOSE: m - two bits", "\U0001F7EA VERBOSE m - two bits"},
      {0, "m.cpp", "", "no bit", "2026-12-16 16:04:05 VERBOSE: m - no bit", "\U0001F7EA VERBOSE m - no bit"},
      // messages are written as they are: line breaks and non-ASCII text included
      {4, "m.cpp", "", "line one\nline two", "2026-12-16 16:04:05 INFO: m - line one\nline two",
       "\U0001F7E6 INFO m - line one\nline two"},
      {4, "m.cpp", "", "Grüße, 東京 ✓", "2026-12-16 16:04:05 INFO: m - Grüße, 東京 ✓",
       "\U0001F7E6 INFO m - Grüße, 東京 ✓"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    LogRecord record{c.text, c.flag, sampleTime(), c.file, c.function};
    EXPECT_EQ(formatFileLine(record), c.fileLine);
    EXPECT_EQ(formatConsoleLine(record), c.consoleLine);
  }
}

TEST_F(LogLineFormatTest, FileLineDateFollowsTheCurrentTimeZone) {
  // The same record is used twice, so a zone kept from the first call would show. Tokyo is nine
  // hours ahead: 15:04:05 UTC becomes 00:04:05, and the date must move on to the 17th.
  LogRecord record{"m", 4, sampleTime(), "f.cpp", ""};
  setenv("TZ", "America/Los_Angeles", 1);
  EXPECT_EQ(formatFileLine(record), "2026-12-16 07:04:05 INFO: f - m");
  setenv("TZ", "Asia/Tokyo", 1);
  EXPECT_EQ(formatFileLine(record), "2026-12-17 00:04:05 INFO: f - m");
}

// Just the last extension goes, a dot in a folder name does not count, and a leading dot begins a
// name, not an extension.
TEST(SourceFileName, DropsFoldersAndExtension) {
  EXPECT_EQ(sourceFileName("/a/b/app_delegate.cpp"), "app_delegate");
  EXPECT_EQ(sourceFileName("app_delegate"), "app_delegate");
  EXPECT_EQ(sourceFileName("dir.d/file.tar.gz"), "file.tar");
  EXPECT_EQ(sourceFileName(".hidden"), ".hidden");
  EXPECT_EQ(sourceFileName(""), "");
}

}  // namespace
}  // namespace oblanto
