#include <gtest/gtest.h>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/ostream_sink.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "base/logging/log.h"
#include "base/logging/log_center.h"
#include "base/logging/logging_setup.h"
#include "base/model/clock.h"
#include "base/model/log_level.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

class LogCenterTest : public ::testing::Test {
 protected:
  void configure(bool advanced) {
    console_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(consoleText_);
    LoggingOptions options;
    options.folder = dir_.path();
    options.advancedLogging = advanced;
    options.console = console_;
    configureLogging(options);
  }
  void TearDown() override { shutdownLogging(); }
  std::string fileText() {
    log::flush();
    std::ifstream in(currentLogFile());
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::string consoleText() {
    log::flush();
    return consoleText_.str();
  }

  testing::TempDir dir_;
  std::ostringstream consoleText_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> console_;
};

TEST_F(LogCenterTest, WithoutAdvancedLoggingTheConsoleTakesErrorsAndWarningsOnly) {
  configure(false);
  LOG_INFO("an info line");
  LOG_WARNING("a warning line");
  LOG_DEBUG("a debug line");
  const std::string file = fileText();
  const std::string console = consoleText();
  EXPECT_NE(file.find("INFO: log_center_test - an info line"), std::string::npos);
  EXPECT_NE(file.find("WARNING: log_center_test - a warning line"), std::string::npos);
  EXPECT_NE(file.find("DEBUG: log_center_test - a debug line"), std::string::npos);
  EXPECT_EQ(console.find("an info line"), std::string::npos);
  EXPECT_EQ(console.find("a debug line"), std::string::npos);
  EXPECT_NE(console.find("WARNING log_center_test.TestBody - a warning line"), std::string::npos);
}

TEST_F(LogCenterTest, AdvancedLoggingSendsEveryLevelToTheConsole) {
  configure(false);
  LOG_VERBOSE("hidden");
  setAdvancedConsoleLogging(true);
  LOG_VERBOSE("shown");
  const std::string console = consoleText();
  EXPECT_EQ(console.find("hidden"), std::string::npos);
  EXPECT_NE(console.find("VERBOSE log_center_test.TestBody - shown"), std::string::npos);
  setAdvancedConsoleLogging(false);
  LOG_INFO("hidden again");
  EXPECT_EQ(consoleText().find("hidden again"), std::string::npos);
}

TEST_F(LogCenterTest, AnErrorIsWrittenBeforeTheCallReturns) {
  configure(false);
  for (int i = 0; i < 50; ++i) LOG_INFO("queued {}", i);
  LOG_ERROR("synchronous");
  // No flush: the error and everything before it are already in the sinks, in call order.
  const std::string console = consoleText_.str();
  EXPECT_NE(console.find("ERROR log_center_test.TestBody - synchronous"), std::string::npos);
  std::ifstream in(currentLogFile());
  const std::string file{std::istreambuf_iterator<char>(in), {}};
  const auto last = file.find("queued 49");
  const auto error = file.find("synchronous");
  ASSERT_NE(last, std::string::npos);
  ASSERT_NE(error, std::string::npos);
  EXPECT_LT(last, error);
}

// Counts the lines it is given, readable while the writer writes.
class CountingSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  int lines() const { return lines_.load(); }

 protected:
  void sink_it_(const spdlog::details::log_msg&) override { ++lines_; }
  void flush_() override {}

 private:
  std::atomic<int> lines_{0};
};

TEST_F(LogCenterTest, LinesReachTheSinksWithoutAFlush) {
  configure(false);
  const auto counting = std::make_shared<CountingSink>();
  LogCenter::shared().addSink(counting, kAllLogLevels);
  // One line alone, then a burst: the writer takes both though nobody flushes or logs an error.
  for (const int burst : {1, 300}) {
    const int before = counting->lines();
    for (int i = 0; i < burst; ++i) LOG_VERBOSE("line {}", i);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (counting->lines() < before + burst && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(counting->lines(), before + burst) << "burst of " << burst;
  }
  LogCenter::shared().removeSink(counting);
}

TEST_F(LogCenterTest, LinesOfOneThreadKeepTheirOrder) {
  configure(false);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) LOG_DEBUG("t{} n{}", t, i);
    });
  }
  for (auto& th : threads) th.join();
  const std::string file = fileText();
  for (int t = 0; t < 4; ++t) {
    size_t previous = 0;
    for (int i = 0; i < 200; ++i) {
      const auto at = file.find(fmt::format("t{} n{}\n", t, i));
      ASSERT_NE(at, std::string::npos) << t << " " << i;
      EXPECT_GT(at, previous);
      previous = at;
    }
  }
}

// A line repeated many times a minute costs the log a few lines, with the count, and the lines
// before it stay: once the count of held-back repeats is in, the flood is over as far as the
// file is concerned.
TEST_F(LogCenterTest, ALineRepeatedInAFloodIsWrittenOnceAMinuteWithItsCount) {
  ManualClock clock(std::chrono::system_clock::now());
  LogCenter::shared().foldRepeatsWith(clock);
  configure(false);
  auto count = [](const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  auto bad = [] { LOG_VERBOSE("bad datagram"); };  // one place
  LOG_INFO("before the flood");
  for (int i = 0; i < 5000; ++i) {
    bad();
    LOG_VERBOSE_FOLDED("cursor at {}/{}", i, i + 1);  // its values change with every line
  }
  LOG_INFO("a line of its own");
  std::string file = fileText();
  EXPECT_EQ(count(file, "bad datagram"), LogCenter::kFoldingBurst);
  EXPECT_EQ(count(file, "cursor at"), LogCenter::kFoldingBurst);
  EXPECT_NE(file.find("before the flood"), std::string::npos);
  EXPECT_NE(file.find("a line of its own"), std::string::npos);

  // The minute is up: the counts are written even though the flood has stopped, with the latest
  // values of the folded line.
  clock.advance(LogCenter::kFoldingPeriod);
  file = fileText();
  const std::string held = std::to_string(5000 - LogCenter::kFoldingBurst) + " more times since it was last written";
  EXPECT_NE(file.find("bad datagram (" + held + ")"), std::string::npos) << file.substr(file.size() - 600);
  EXPECT_NE(file.find("cursor at 4999/5000 (" + held + ")"), std::string::npos);
  EXPECT_EQ(count(file, "bad datagram"), LogCenter::kFoldingBurst + 1);

  // The flood went on to the end of the minute: in the next the line is held back from the first
  // repeat on, and after it the line that comes carries the count.
  bad();
  bad();
  clock.advance(LogCenter::kFoldingPeriod + std::chrono::seconds(1));
  bad();
  file = fileText();
  EXPECT_NE(file.find("bad datagram (2 more times since it was last written)"), std::string::npos);
  EXPECT_EQ(count(file, "bad datagram"), LogCenter::kFoldingBurst + 2);
  LogCenter::shared().foldRepeatsWith(SystemClock::shared());
}

}  // namespace
}  // namespace oblanto
