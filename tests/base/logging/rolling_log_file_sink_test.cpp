/*
 * Drives a rolling log file sink with a hand-moved clock in a temporary folder, to check when it
 * starts a new file, how it names it and which files it keeps. The tests log a line, advance the
 * clock, log again and compare the current file and the list of files. The sink looks at the clock
 * as it logs, so a day passes without waiting. A new sink on the same folder plays the part of a
 * restarted program.
 */
#include <gtest/gtest.h>

#include <spdlog/details/log_msg.h>

#include <fstream>

#include "base/logging/log_formatters.h"
#include "base/logging/rolling_log_file_sink.h"
#include "base/model/time_zone.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// The sinks follow clock_ after they are made, so it has to outlive them; they are locals of the
// tests and go before the fixture's members.
class RollingLogFileSinkTest : public ::testing::Test {
 protected:
  // The file names spelled out in the tests follow from this start, 08:00 UTC on 16 December.
  RollingLogFileSinkTest() : clock_(TimeZone::utc().fromLocal({2026, 12, 16, 8, 0, 0, 0})) {}

  std::shared_ptr<RollingLogFileSink> makeSink(RollingPolicy policy = {}) {
    auto sink = std::make_shared<RollingLogFileSink>(dir_.path(), "oblanto", clock_, policy);
    sink->set_formatter(std::make_unique<FileLogFormatter>());
    return sink;
  }
  // Goes straight to the sink without a logger, so the line is handled in the test's own thread
  // before this returns. The tests read the file afterwards without a flush.
  static void logLine(RollingLogFileSink& sink, const std::string& text) {
    spdlog::details::log_msg msg(spdlog::source_loc{"t.cpp", 1, "f"}, "", spdlog::level::info, text);
    sink.log(msg);
  }
  static std::string read(const std::filesystem::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  TempDir dir_;
  ManualClock clock_;
};

TEST_F(RollingLogFileSinkTest, PolicyDefaults) {
  RollingPolicy policy;
  // 10 * 1024 * 1024 bytes.
  EXPECT_EQ(policy.maximumFileSize, 10'485'760u);
  EXPECT_EQ(policy.rollingFrequency, 86400s);
  EXPECT_EQ(policy.maximumNumberOfFiles, 7u);
}

TEST_F(RollingLogFileSinkTest, FileNameIsPrefixAndUtcCreationTime) {
  EXPECT_EQ(RollingLogFileSink::fileNameFor("oblanto", clock_.now() + 123ms), "oblanto 2026-12-16--08-00-00-123.log");
  auto sink = makeSink();
  logLine(*sink, "first");
  EXPECT_EQ(sink->currentFile().filename(), "oblanto 2026-12-16--08-00-00-000.log");
}

TEST_F(RollingLogFileSinkTest, RollsOnceTheFileHoldsTheMaximumSize) {
  auto sink = makeSink();
  const std::string text(1000, 'x');
  // Fill the first file up to (and past) 10,485,760 bytes: every line lands in it.
  std::uintmax_t written = 0;
  while (written < 10'485'760u) {
    logLine(*sink, text);
    written = std::filesystem::file_size(sink->currentFile());
  }
  const auto first = sink->currentFile();
  EXPECT_EQ(sink->logFiles().size(), 1u);
  // File names go down to the millisecond, so the clock moves by one to give the next file a name
  // of its own.
  clock_.advance(1ms);
  logLine(*sink, "next");
  EXPECT_NE(sink->currentFile(), first);
  EXPECT_EQ(sink->logFiles().size(), 2u);
  EXPECT_NE(read(sink->currentFile()).find("next"), std::string::npos);
  EXPECT_EQ(read(first).find("next"), std::string::npos);
}

TEST_F(RollingLogFileSinkTest, RollsWhenTheFileIsOneDayOld) {
  auto sink = makeSink();
  logLine(*sink, "a");
  const auto first = sink->currentFile();
  // One second short of a day the file is kept, and at exactly 86400 s it rolls. The age runs from
  // the file's creation: line "b" does not start it again.
  clock_.advance(86399s);
  logLine(*sink, "b");
  EXPECT_EQ(sink->currentFile(), first);
  clock_.advance(1s);
  logLine(*sink, "c");
  EXPECT_NE(sink->currentFile(), first);
  EXPECT_EQ(sink->currentFile().filename(), "oblanto 2026-12-17--08-00-00-000.log");
}

TEST_F(RollingLogFileSinkTest, KeepsTheNewestSevenFiles) {
  auto sink = makeSink();
  std::vector<std::filesystem::path> made;
  for (int i = 0; i < 10; ++i) {
    logLine(*sink, "line " + std::to_string(i));
    made.push_back(sink->currentFile());
    // A whole day per step makes each line open its own file, so ten are made and the three oldest
    // must be gone. logFiles() lists the oldest first.
    clock_.advance(86400s);
  }
  const auto files = sink->logFiles();
  ASSERT_EQ(files.size(), 7u);
  EXPECT_EQ(std::vector(made.end() - 7, made.end()), files);
  // Files that are not ours are left alone.
  std::ofstream(dir_ / "notes.txt") << "keep";
  // The clock already stands a day past the last file, so this line rolls once more with notes.txt
  // in the folder.
  logLine(*sink, "more");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "notes.txt"));
}

TEST_F(RollingLogFileSinkTest, RollsByAgeAndSizeWithASmallPolicy) {
  // At most 100 bytes, 60 s and three files. Two lines are enough to pass 100 bytes, so twelve
  // lines make at least six files, of which three stay. The clock moves 12 ms in all, so size
  // alone decides.
  auto sink = makeSink(RollingPolicy{100, 60s, 3});
  for (int i = 0; i < 12; ++i) {
    logLine(*sink, std::string(60, 'a'));  // each line with its prefix exceeds half the size
    clock_.advance(1ms);
  }
  EXPECT_EQ(sink->logFiles().size(), 3u);
}

TEST_F(RollingLogFileSinkTest, ContinuesTheNewestFileOfAnEarlierRun) {
  std::filesystem::path first;
  {
    // The inner scope destroys the first sink before the second opens the folder, as a restart
    // would.
    auto sink = makeSink();
    logLine(*sink, "before restart");
    first = sink->currentFile();
  }
  clock_.advance(3600s);
  {
    auto sink = makeSink();
    logLine(*sink, "after restart");
    EXPECT_EQ(sink->currentFile(), first);
  }
  EXPECT_NE(read(first).find("before restart"), std::string::npos);
  EXPECT_NE(read(first).find("after restart"), std::string::npos);
  // The first file is now 3600 + 86400 = 90000 s old, past the one-day limit, so a new sink does
  // not continue it.
  clock_.advance(86400s);
  auto sink = makeSink();
  logLine(*sink, "a day later");
  EXPECT_NE(sink->currentFile(), first);
}

}  // namespace
}  // namespace oblanto
