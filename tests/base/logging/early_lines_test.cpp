#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>

#include <fstream>
#include <sstream>
#include <string>

#include "base/logging/log.h"
#include "base/logging/log_center.h"
#include "base/logging/logging_setup.h"
#include "base/settings/settings_file.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

int count(const std::string& text, const std::string& needle) {
  int n = 0;
  for (auto pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) ++n;
  return n;
}

// What the settings store does before logging runs (a broken file moved aside, the leftovers of a
// killed writer removed) is in the log once logging runs, once and in its order, and says so in
// the player's own line format. Its own process: nothing may have set logging up before.
TEST(EarlyLines, TheSettingsStoresRepairsBeforeLoggingAreWrittenOnceLoggingRuns) {
  testing::TempDir dir;
  const auto settings = dir.path() / "settings.json";
  std::ofstream(settings) << "{ \"serverURL\": ";
  std::ofstream(dir.path() / ".settings.json.tmp-a1b2c3") << "half";
  settings::SettingsFile file(settings, std::chrono::milliseconds(0));
  EXPECT_EQ(file.removeAbandonedTemporaryFiles(), 1);
  EXPECT_TRUE(file.set("serverURL", "https://example.org"));
  LOG_DEBUG("before logging, last");

  std::ostringstream consoleText;
  LoggingOptions options;
  options.folder = dir.path() / "logs";
  options.console = std::make_shared<spdlog::sinks::ostream_sink_mt>(consoleText);
  configureLogging(options);
  LOG_INFO("after logging");
  setAdvancedConsoleLogging(true);  // sets the console up again, and repeats nothing
  log::flush();
  std::ifstream in(currentLogFile());
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  shutdownLogging();

  EXPECT_EQ(count(text, "is not a JSON object"), 1) << text;
  EXPECT_EQ(count(text, "WARNING: settings_file - Moved the unreadable settings file " + settings.string()), 1);
  EXPECT_EQ(count(text, "Removed 1 temporary files that interrupted writes"), 1);
  EXPECT_EQ(count(text, "before logging, last"), 1);
  EXPECT_LT(text.find("Moved the unreadable"), text.find("before logging, last"));
  EXPECT_LT(text.find("before logging, last"), text.find("after logging"));
  // The console takes the warnings of the start as it takes later ones.
  EXPECT_EQ(count(consoleText.str(), "Moved the unreadable settings file"), 1);
}

// Without a sink the start's lines wait, at most kEarlyLines of them, the oldest dropped with a
// line that says how many; once handed over, a line without a sink is gone.
TEST(EarlyLines, AreBoundedAndHandedOverOnce) {
  LogCenter center;
  for (std::size_t i = 0; i < LogCenter::kEarlyLines + 5; ++i)
    center.write(4, "early " + std::to_string(i), __FILE__, __func__, __LINE__);
  std::ostringstream text;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(text);
  sink->set_pattern("%v");
  center.flush();
  center.addSink(sink, ~0);
  center.releaseEarlyLines();
  center.releaseEarlyLines();
  center.removeAllSinks();
  center.write(4, "unheard", __FILE__, __func__, __LINE__);
  center.flush();
  center.addSink(sink, ~0);
  center.releaseEarlyLines();
  center.flush();
  const std::string all = text.str();
  EXPECT_EQ(all.rfind("5 earlier lines of the start were not kept\nearly 5\n", 0), 0) << all.substr(0, 200);
  EXPECT_EQ(count(all, "early " + std::to_string(LogCenter::kEarlyLines + 4) + "\n"), 1);
  EXPECT_EQ(count(all, "early "), static_cast<int>(LogCenter::kEarlyLines));
  EXPECT_EQ(count(all, "unheard"), 0);
}

}  // namespace
}  // namespace oblanto
