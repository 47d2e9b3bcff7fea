/*
 * Sends reports through DDLogCloud and checks both ways out: the line in the local log, captured
 * here from the console sink, and the report given to the installed handler. A second test takes
 * the levels to text and back.
 */
#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>

#include <sstream>

#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "base/logging/logging_setup.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

TEST(CloudLog, WritesTheLocalLineBySeverityAndHandsTheReportOn) {
  testing::TempDir dir;
  std::ostringstream console;
  LoggingOptions options;
  options.folder = dir.path();
  options.console = std::make_shared<spdlog::sinks::ostream_sink_mt>(console);
  configureLogging(options);

  std::vector<CloudLogReport> reports;
  // The handler refers to the local vector, so it has to be unset before the test returns.
  setCloudLogHandler([&](CloudLogReport r) { reports.push_back(std::move(r)); });
  DDLogCloud("disk almost full", LogLevel::notice, "storage");
  DDLogCloud("download failed", LogLevel::failure);
  DDLogCloud("display lost", LogLevel::alert, std::nullopt, true, true);
  setCloudLogHandler(nullptr);
  // With no handler set the line still reaches the local log, while the count below stays at
  // three.
  DDLogCloud("only local", LogLevel::notice);
  log::flush();

  shutdownLogging();
  const std::string text = console.str();
  // A notice is logged as WARNING; failure and alert both become ERROR.
  EXPECT_NE(text.find("WARNING LogCollector.DDLogCloud - disk almost full"), std::string::npos);
  EXPECT_NE(text.find("ERROR LogCollector.DDLogCloud - download failed"), std::string::npos);
  EXPECT_NE(text.find("ERROR LogCollector.DDLogCloud - display lost"), std::string::npos);
  EXPECT_NE(text.find("only local"), std::string::npos);

  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].componentName, "storage");
  EXPECT_EQ(reports[1].level, LogLevel::failure);
  EXPECT_TRUE(reports[2].ignoreAtStart);
  EXPECT_TRUE(reports[2].ignoreWhileSleeping);
}

TEST(CloudLog, LevelTexts) {
  for (auto level : {LogLevel::notice, LogLevel::failure, LogLevel::alert}) {
    EXPECT_EQ(logLevelFromString(toString(level)), level);
  }
  EXPECT_EQ(toString(LogLevel::failure), "failure");
  // The level texts are matched with their case.
  EXPECT_FALSE(logLevelFromString("Failure"));
}

}  // namespace
}  // namespace oblanto
