/*
 * Follows system log records from the call that queues them, through the heartbeat batch, to their
 * removal or their stay in a file across a restart. Taking a batch leaves the queue as it is; a
 * confirmation removes what was sent, and a failure saves the queue so that later batches merge
 * the file back in. Each test runs on a manual clock with its data folder in a temporary home, and
 * the last one goes through the process-wide cloud log call and the gate.
 */
#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>

#include <fstream>
#include <sstream>

#include "base/logging/log.h"
#include "base/logging/logging_setup.h"
#include "base/model/player_paths.h"
#include "core/system_logs/start_system_logs.h"
#include "core/system_logs/system_log_collector.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;

class CollectorTest : public ::testing::Test {
 protected:
  // The order of these members matters: env reads home's path while it is constructed, so home has
  // to be declared first.
  testing::TempDir home;
  testing::ScopedEnv env{"OBLANTO_HOME", home.path().string()};
  ManualClock clock{std::chrono::system_clock::from_time_t(1714557600) + std::chrono::nanoseconds(123456700)};

  fs::path file() const { return dataRoot() / "tmpFiles" / "systemLogs.json"; }
  // A missing file reads as empty text here, the same as an empty one, so a test that cares about
  // the difference must also ask fs::exists.
  std::string fileText() const {
    std::ifstream in(file());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void add(SystemLogCollector& c, int count, const std::string& prefix = "log ") {
    for (int i = 0; i < count; ++i) c.addLog(prefix + std::to_string(i), LogLevel::notice);
  }
  static std::vector<std::string> messages(const nlohmann::json& batch) {
    std::vector<std::string> out;
    for (const auto& log : batch) out.push_back(log["message"]);
    return out;
  }
};

TEST_F(CollectorTest, RecordsCarryTheTimeTheyArriveInMilliseconds) {
  SystemLogCollector collector(clock);
  collector.addLog("display lost", LogLevel::alert, "display");
  const auto logs = collector.queuedLogs();
  ASSERT_EQ(logs.size(), 1u);
  // 1714557600 s and 123456700 ns make 1714557600123.4567 ms. Doubles of this size lie about
  // 0.00024 apart and the comparison allows four such steps, so the fraction of the millisecond is
  // really checked.
  EXPECT_DOUBLE_EQ(logs[0].timestamp, 1714557600123.4567);
  EXPECT_EQ(logs[0].component, "display");
  EXPECT_EQ(logs[0].severity, LogLevel::alert);
}

TEST_F(CollectorTest, AHeartbeatTakesAtMost300AndTheConfirmationRemovesThem) {
  SystemLogCollector collector(clock);
  add(collector, 450);
  const auto batch = collector.getLogsToBeSentViaHeartbeat();
  ASSERT_TRUE(batch && batch->is_array());
  ASSERT_EQ(batch->size(), 300u);
  EXPECT_EQ((*batch)[0]["message"], "log 0");
  EXPECT_EQ((*batch)[299]["message"], "log 299");
  EXPECT_EQ(collector.queuedLogs().size(), 450u) << "taking a batch leaves the queue";

  collector.addLog("late", LogLevel::failure);  // after the batch, before its confirmation
  // The confirmation removes the 300 records of the batch, not the whole queue: of 451 queued, log
  // 300 to log 449 and the late one stay, which makes 151.
  collector.cleanUpLogs();
  const auto left = collector.queuedLogs();
  ASSERT_EQ(left.size(), 151u);
  EXPECT_EQ(left.front().message, "log 300");
  EXPECT_EQ(left.back().message, "late");
  EXPECT_EQ(collector.lastSentLogs(), std::nullopt);
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(CollectorTest, TheQueueKeeps5000) {
  SystemLogCollector collector(clock);
  add(collector, 5001);
  const auto logs = collector.queuedLogs();
  ASSERT_EQ(logs.size(), 5000u);
  // At the limit the oldest record gives way: of log 0 to log 5000, log 0 is dropped.
  EXPECT_EQ(logs.front().message, "log 1");
  EXPECT_EQ(logs.back().message, "log 5000");
}

TEST_F(CollectorTest, NothingToSendAnswersNoneAndKeepsTheLastBatch) {
  SystemLogCollector collector(clock);
  EXPECT_EQ(collector.getLogsToBeSentViaHeartbeat(), std::nullopt);
  EXPECT_EQ(collector.lastSentLogs(), std::nullopt);
  EXPECT_TRUE(fs::exists(file()) && fileText().empty()) << "the location is created empty";

}

TEST_F(CollectorTest, AConfirmationWithoutABatchStillRemovesTheFile) {
  SystemLogCollector collector(clock);
  add(collector, 3);
  collector.saveUnsentLogsAndWait();
  ASSERT_FALSE(fileText().empty());
  // No batch was taken, so there is nothing to remove from the queue and its three records stay;
  // only the saved file goes.
  collector.cleanUpLogs();
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(collector.queuedLogs().size(), 3u);
}

TEST_F(CollectorTest, AFailedHeartbeatSavesTheQueueAndTheNextBatchRepeatsIt) {
  SystemLogCollector collector(clock);
  add(collector, 5);
  const auto first = collector.getLogsToBeSentViaHeartbeat();
  collector.saveUnsentLogsAndWait();  // the heartbeat failed
  // The file and the queue now hold the same five records. The merge has to recognise them, or
  // this batch would carry ten; the equality below also covers their uuids and time stamps.
  const auto second = collector.getLogsToBeSentViaHeartbeat();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(collector.queuedLogs().size(), 5u) << "the merge adds no copies";
  // Taking the second batch does not use up the file: the five records stay saved until a
  // confirmation.
  const auto saved = decodeSystemLogs(fileText());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->logs.size(), 5u);
}

TEST_F(CollectorTest, SavedRecordsComeBackAfterARestartBehindTheNewOnes) {
  {
    SystemLogCollector before(clock);
    add(before, 40, "saved ");
    before.saveUnsentLogs();  // at termination; the destructor runs the pending save
  }
  SystemLogCollector after(clock);
  add(after, 10, "new ");
  const auto batch = after.getLogsToBeSentViaHeartbeat();
  ASSERT_TRUE(batch);
  const auto names = messages(*batch);
  ASSERT_EQ(names.size(), 50u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(names[i], "new " + std::to_string(i));
  std::vector<std::string> saved(names.begin() + 10, names.end());
  // Only the new records have a fixed place, the first ten; the saved ones may follow in any
  // order, so both lists are sorted before they are compared. The sort is by text (saved 10 before
  // saved 2), which does no harm as both sides use it.
  std::sort(saved.begin(), saved.end());
  std::vector<std::string> expected;
  for (int i = 0; i < 40; ++i) expected.push_back("saved " + std::to_string(i));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(saved, expected);
}

// The middle record has a severity that decoding does not know. It is left out, and its
// neighbours, one with a component and one without, still reach the batch.
TEST_F(CollectorTest, ABadSavedRecordCostsOnlyItself) {
  fs::create_directories(file().parent_path());
  std::ofstream(file()) << R"([
    {"severity":"notice","message":"one","timestamp":1.5,"uuid":"00000000-0000-4000-8000-000000000001"},
    {"severity":"warning","message":"bad","timestamp":2,"uuid":"00000000-0000-4000-8000-000000000002"},
    {"severity":"alert","message":"two","timestamp":3,"uuid":"00000000-0000-4000-8000-000000000003","component":"c"}
  ])";
  SystemLogCollector collector(clock);
  const auto batch = collector.getLogsToBeSentViaHeartbeat();
  ASSERT_TRUE(batch);
  EXPECT_EQ(messages(*batch), (std::vector<std::string>{"one", "two"}));
}

// The file is valid JSON but an object, so it gives no records, and asking for a batch must not
// overwrite it.
TEST_F(CollectorTest, AFileThatIsNoArrayIsLeftAlone) {
  fs::create_directories(file().parent_path());
  std::ofstream(file()) << R"({"severity":"notice"})";
  SystemLogCollector collector(clock);
  EXPECT_EQ(collector.getLogsToBeSentViaHeartbeat(), std::nullopt);
  EXPECT_EQ(fileText(), R"({"severity":"notice"})");
}

TEST_F(CollectorTest, SavingAnEmptyQueueWritesAndLogsNothing) {
  std::ostringstream console;
  LoggingOptions options;
  options.folder = home.path() / "logs";
  options.console = std::make_shared<spdlog::sinks::ostream_sink_mt>(console);
  options.advancedLogging = true;
  configureLogging(options);
  {
    SystemLogCollector collector(clock);
    collector.saveUnsentLogsAndWait();
    EXPECT_FALSE(fs::exists(file()));
    add(collector, 1);
    collector.saveUnsentLogsAndWait();
  }
  // The sink writes into the local stream by reference, so logging is flushed before the text is
  // read and shut down before the stream goes away.
  log::flush();
  shutdownLogging();
  const auto text = console.str();
  const auto first = text.find("Writing unsent system logs to file");
  ASSERT_NE(first, std::string::npos);
  // Two saves but one message: the search goes on just past the first hit and must find no second,
  // so the save of the empty queue was silent.
  EXPECT_EQ(text.find("Writing unsent system logs to file", first + 1), std::string::npos);
}

TEST_F(CollectorTest, TheCloudLogCallQueuesWhatPassesTheRules) {
  SystemLogCollector collector(clock);
  CloudLogGate gate(clock);
  startSystemLogs(collector, gate);
  DDLogCloud("web service failed", LogLevel::failure, "api");
  DDLogCloud("no internet", LogLevel::notice, std::nullopt, /*ignoreAtStart=*/true);
  clock.advance(std::chrono::seconds(61));
  DDLogCloud("still no internet", LogLevel::notice, std::nullopt, true);
  // The collector and the gate are locals of this test, so the handler that reaches them is taken
  // away before they are destroyed.
  setCloudLogHandler(nullptr);
  const auto logs = collector.queuedLogs();
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0].message, "web service failed");
  EXPECT_EQ(logs[0].component, "api");
  EXPECT_EQ(logs[1].message, "still no internet");
}

}  // namespace
}  // namespace oblanto
