/*
 * Drives the task handler with task lists as a server would send them and checks what runs, what
 * is stored and what the next heartbeat carries. Operations, downloaders and the heartbeat request
 * are fakes that record calls, and time moves only when a test advances the manual clock. A list
 * goes in through handleTasks, the fake operations report a state back into the handler, and
 * buildTaskSection followed by confirmTaskSection plays a heartbeat that succeeded. The fakes are
 * shared with the handler by pointer or reference, so they have to outlive it.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>

#include "tasks/default_task_operations.h"
#include "tasks/hb_task_handler.h"
#include "tasks/model/task_records.h"

namespace oblanto {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Counts the handler's requests for a heartbeat now.
struct FakeHost {
  std::atomic<int> requests{0};
  // The returned function keeps a pointer to this host, so the host must stay in place and live at
  // least as long as the handler that calls it.
  std::function<void()> requestHeartbeatNow() {
    return [this] { ++requests; };
  }
};

// Records the run order; reports each task with the state its uuid asks for ("...-done",
// "...-fail", else open), as a real operation would.
struct RecordingOperations : DefaultTaskOperations {
  using DefaultTaskOperations::DefaultTaskOperations;
  std::vector<std::string> runs;
  // A run is noted before anything is reported. A task visited when it is already done is in its
  // second phase and gets "#2", so "r-done" appears first as "r-done" and later as "r-done#2".
  void visitTask(const Task& task) override {
    runs.push_back(task.uuid + (task.taskdone == kTaskDone ? "#2" : ""));
    std::int64_t state = kTaskOpen;
    if (task.uuid.ends_with("-done")) state = kTaskDone;
    if (task.uuid.ends_with("-fail")) state = kTaskFailed;
    if (task.isSpecial() && task.taskdone == kTaskDone) return;  // second phase acts, reports nothing
    handler().updateTaskStatus(task, "ran", state);
  }
};

struct FakeDownloader : ContentDownloader {
  // Both pointers lead into the factory, so a test can still read the counts and the reason after
  // the handler has dropped the downloader.
  std::atomic<int>* cancels;
  std::string* cancelReason;
  FakeDownloader(std::atomic<int>* c, std::string* r) : cancels(c), cancelReason(r) {}
  void startDownload() override {}
  void cancelDownloads() override { ++*cancels; }
  // Only this way of cancelling leaves a reason, which lets a test tell it from cancelDownloads
  // although both raise the same counter.
  void cancelForGood(const std::string& reason) override {
    *cancelReason = reason;
    ++*cancels;
  }
};

struct FakeDownloaderFactory : ContentDownloaderFactory {
  std::atomic<int> created{0};
  std::atomic<int> cancels{0};
  std::string cancelReason;
  bool fail = false;
  // The result holds either a downloader or a text saying why there is none; returning a string is
  // the failure case.
  Result create(HBTaskHandler&, const ContentDownloadTask&) override {
    if (fail) return std::string("no credentials");
    ++created;
    return std::make_unique<FakeDownloader>(&cancels, &cancelReason);
  }
};

class HBTaskHandlerTest : public ::testing::Test {
 protected:
  HBTaskHandlerTest()
      : clock_(TimePoint{std::chrono::milliseconds(1'800'000'000'000)}),
        handler_(host_.requestHeartbeatNow(), clock_, &downloads_, [this](HBTaskHandler& h) {
          auto ops = std::make_unique<RecordingOperations>(h);
          ops_ = ops.get();
          return ops;
        }) {}

  // The extra keys are merged last and replace a basic key of the same name, so a test can add a
  // taskid or definition or override a default.
  static json object(const std::string& uuid, const std::string& type, double date, std::int64_t taskdone = 0,
                     json extra = json::object()) {
    json t = {{"uuid", uuid}, {"taskdone", taskdone}, {"date", date}, {"tasktype", type}};
    t.update(extra);
    return t;
  }
  // The decoded result is dereferenced without a check, so the objects passed in must form a list
  // that decodes. A task with an unknown type or a bad definition still does, as the fallback test
  // shows.
  static TaskList list(std::initializer_list<json> objects) {
    json array = json::array();
    for (const auto& o : objects) array.push_back(o);
    return std::move(*decodeTaskList(array));
  }
  // Gives -1 for a task that is not stored, which lets the pruning tests tell a removed task from
  // one in any state they use.
  std::int64_t state(const std::string& uuid) {
    auto t = handler_.storedTask(uuid);
    return t ? t->taskdone : -1;
  }
  json sendHeartbeat() { return sendHeartbeatOf(handler_); }
  // Confirms exactly the section that was built, as after a heartbeat the server accepted. A test
  // for a failed heartbeat builds the section itself and leaves out the confirmation.
  static json sendHeartbeatOf(HBTaskHandler& handler) {
    auto section = handler.buildTaskSection();
    handler.confirmTaskSection(section);
    return section.tasks;
  }

  // The order of these members matters. The handler is built last, from the host, clock and
  // downloader factory above it, and is destroyed first. ops_ must also stand before it: declared
  // later, its nullptr initializer would run after the handler's constructor and wipe a pointer
  // stored during construction.
  FakeHost host_;
  ManualClock clock_;
  FakeDownloaderFactory downloads_;
  RecordingOperations* ops_ = nullptr;
  HBTaskHandler handler_;
};

// Dates 30, 10, 20, 20 in list order c, a, b1, b2 run as a, b1, b2, c: the sort has to be stable
// for equal dates. Four new tasks in one list ask for one heartbeat, not four.
TEST_F(HBTaskHandlerTest, RunsNewTasksOldestFirstAndEqualDatesInListOrder) {
  handler_.handleTasks(list({object("c", "stop", 30), object("a", "stop", 10), object("b1", "screenshot", 20),
                             object("b2", "stop", 20)}),
                       true);
  EXPECT_EQ(ops_->runs, (std::vector<std::string>{"a", "b1", "b2", "c"}));
  EXPECT_EQ(host_.requests, 1);
}

// The first list brings x-fail, the second adds y, the third brings nothing new. A failed task is
// not tried again because it is listed again, and a push list follows the same rule as a complete
// one.
TEST_F(HBTaskHandlerTest, AListedTaskRunsOnceWhateverItsStateAndOverlappingLists) {
  handler_.handleTasks(list({object("x-fail", "stop", 1)}), true);
  handler_.handleTasks(list({object("x-fail", "stop", 1), object("y", "stop", 2)}), true);
  handler_.handleTasks(list({object("y", "stop", 2)}), false);
  EXPECT_EQ(ops_->runs, (std::vector<std::string>{"x-fail", "y"}));
  EXPECT_EQ(host_.requests, 2);  // no heartbeat for a list without new tasks
}

// These operations never report, so no state change can tell the handler that the task ran; it has
// to know by the task having been taken in before.
TEST_F(HBTaskHandlerTest, ATaskThatStoredNoStateIsStillNotRunTwice) {
  struct Silent : DefaultTaskOperations {
    using DefaultTaskOperations::DefaultTaskOperations;
    int runs = 0;
    void visitTask(const Task&) override { ++runs; }
  };
  Silent* silent = nullptr;
  HBTaskHandler handler(host_.requestHeartbeatNow(), clock_, nullptr, [&](HBTaskHandler& h) {
    auto ops = std::make_unique<Silent>(h);
    silent = ops.get();
    return ops;
  });
  handler.handleTasks(list({object("s", "stop", 1)}), true);
  handler.handleTasks(list({object("s", "stop", 1)}), true);
  EXPECT_EQ(silent->runs, 1);
}

// The second argument of handleTasks tells a complete list (true) from a pushed one (false).
// Absence from a pushed list says nothing, so finished tasks stay. Absence from a complete list
// removes the done and the failed task, while the open one stays until it has finished.
TEST_F(HBTaskHandlerTest, CompleteListsPruneFinishedTasksPushListsDoNot) {
  handler_.handleTasks(list({object("open", "stop", 1), object("d-done", "stop", 2), object("f-fail", "stop", 3)}),
                       true);
  handler_.handleTasks(list({}), false);
  EXPECT_EQ(state("d-done"), kTaskDone);
  EXPECT_EQ(state("f-fail"), kTaskFailed);
  handler_.handleTasks(list({}), true);
  EXPECT_EQ(state("open"), kTaskOpen);
  EXPECT_EQ(state("d-done"), -1);
  EXPECT_EQ(state("f-fail"), -1);
}

// A reboot reported as done has merely been announced. It acts when a complete list no longer
// names it, since the server has then taken note of the state; acting earlier could cut off the
// report. The run count goes 3, 3, 4, 4: first phases, still listed, second phase, nothing left.
TEST_F(HBTaskHandlerTest, SpecialTasksActAfterTheServerHasSeenTheAnnouncement) {
  handler_.handleTasks(list({object("r-done", "reboot", 1), object("s-fail", "standby", 2), object("n-done", "stop", 3)}),
                       true);
  EXPECT_EQ(ops_->runs, (std::vector<std::string>{"r-done", "s-fail", "n-done"}));
  handler_.handleTasks(list({object("r-done", "reboot", 1)}), true);  // still listed: nothing yet
  EXPECT_EQ(ops_->runs.size(), 3u);
  handler_.handleTasks(list({}), true);
  // Only the done special task runs its second phase, once; the others are only removed.
  EXPECT_EQ(ops_->runs, (std::vector<std::string>{"r-done", "s-fail", "n-done", "r-done#2"}));
  EXPECT_EQ(state("r-done"), -1);
  handler_.handleTasks(list({}), true);
  EXPECT_EQ(ops_->runs.size(), 4u);
}

// The first phase did not run here, so there is no announcement to follow up. Without this rule a
// finished reboot sent by the server would restart the player when it leaves the list.
TEST_F(HBTaskHandlerTest, ASpecialTaskThatArrivesAlreadyDoneNeverActs) {
  handler_.handleTasks(list({object("r", "reboot", 1, kTaskDone)}), true);
  EXPECT_TRUE(ops_->runs.empty());
  EXPECT_EQ(state("r"), kTaskDone);
  handler_.handleTasks(list({}), true);
  EXPECT_TRUE(ops_->runs.empty());
  EXPECT_EQ(state("r"), -1);
}

// An unknown type and a definition that cannot be read both become stored, failed tasks with a
// message, so the server hears about them and the rest of the list is still handled.
TEST_F(HBTaskHandlerTest, FallbackRecordsReportTheirFixedMessages) {
  handler_.handleTasks(list({object("u", "teleport", 1), object("e", "setntp", 2, 0, {{"definition", json::object()}})}),
                       true);
  auto unknown = handler_.storedTask("u");
  auto error = handler_.storedTask("e");
  EXPECT_EQ(unknown->message, "Task is not implemented");
  EXPECT_EQ(unknown->taskdone, kTaskFailed);
  ASSERT_TRUE(error->message);
  // rfind with position 0 matches only at the start, so this checks the prefix and leaves the
  // parser's own text after it open.
  EXPECT_EQ(error->message->rfind("Task had error parsing: ", 0), 0u);
  EXPECT_EQ(error->taskdone, kTaskFailed);
}

TEST_F(HBTaskHandlerTest, EachStateGoesOutOnceAndAgainAfterAFailedHeartbeat) {
  handler_.handleTasks(list({object("a", "stop", 1)}), true);
  auto first = handler_.buildTaskSection();
  EXPECT_TRUE(first.tasks.contains("a"));
  // That heartbeat failed: nothing confirmed, so the next body carries the state again.
  auto retry = handler_.buildTaskSection();
  EXPECT_TRUE(retry.tasks.contains("a"));
  handler_.confirmTaskSection(retry);
  EXPECT_EQ(handler_.buildTaskSection().tasks, json::object());
  // A report, even one repeating the same state, goes out once more.
  clock_.advance(1ms);
  // The clock has moved by a millisecond, so this report is later than the confirmed one. State
  // and text are the same as before, yet it must be sent, because a report counts and not a
  // difference in content.
  handler_.reportTaskStatus(*handler_.storedTask("a"), "ran", kTaskOpen);
  EXPECT_TRUE(sendHeartbeat().contains("a"));
  EXPECT_EQ(sendHeartbeat(), json::object());
}

TEST_F(HBTaskHandlerTest, AReportQuotingBytesThatAreNotUtf8GoesOutAsValidText) {
  handler_.handleTasks(list({object("dl", "stop", 1)}), true);
  // Each of the two bad bytes becomes one U+FFFD, written EF BF BD in UTF-8. Without the
  // replacement json::dump would throw and the whole heartbeat body would be lost. The hex escape
  // ends before "object" because "o" is no hex digit; a word starting with a to f would be
  // swallowed by it.
  clock_.advance(1ms);
  // An object store's error text, quoted as it came.
  handler_.reportTaskStatus(*handler_.storedTask("dl"), "Error while downloading \xff\xfeobject store answered 503", kTaskOpen);
  EXPECT_EQ(handler_.storedTask("dl")->message, "Error while downloading \xEF\xBF\xBD\xEF\xBF\xBDobject store answered 503");
  const json section = sendHeartbeat();
  ASSERT_TRUE(section.contains("dl"));
  EXPECT_NO_THROW(section.dump());
}

// Tasks with the same taskid form one group with one downloader. Task b joins the download of a:
// created stays 1, and a report for a with 40 percent shows up in b with message and progress,
// while b keeps its own uuid.
TEST_F(HBTaskHandlerTest, TwoDownloadsOfOneTaskidShareTheRunningDownloadsState) {
  const json def = {{"taskid", "G"}, {"definition", {{"folder", "G"}}}};
  handler_.handleTasks(list({object("a", "contentdownload", 1, 0, def)}), true);
  handler_.handleTasks(list({object("a", "contentdownload", 1, 0, def), object("b", "forcecontentupdate", 2, 0, def)}),
                       true);
  EXPECT_EQ(downloads_.created, 1);
  EXPECT_EQ(handler_.storedTask("a")->message, "download scheduled");
  EXPECT_EQ(handler_.storedTask("b")->message, "download already running, adding task");

  auto progress = handler_.storedTask("a");
  static_cast<ContentDownloadTask&>(*progress).progress.percent = 40;
  clock_.advance(5s);
  handler_.reportTaskStatus(*progress, "downloading", kTaskOpen);
  auto b = handler_.storedTask("b");
  EXPECT_EQ(b->message, "downloading");
  EXPECT_EQ(static_cast<ContentDownloadTask&>(*b).progress.percent, 40);
  EXPECT_EQ(b->uuid, "b");

  handler_.reportTaskStatus(*progress, "done", kTaskDone);
  EXPECT_EQ(state("b"), kTaskDone);
  // A late progress report does not reopen either task.
  handler_.reportTaskStatus(*progress, "downloading", kTaskOpen);
  EXPECT_EQ(state("a"), kTaskDone);
  EXPECT_EQ(state("b"), kTaskDone);
}

// A download of the group that ended (done or failed) follows the next download of that group
// from its second report on, as every task of one taskid does.
TEST_F(HBTaskHandlerTest, AnEndedDownloadOfTheGroupFollowsTheRunningOneAgain) {
  const json def = {{"taskid", "G"}, {"definition", {{"folder", "G"}}}};
  // Both ways of ending are tried, each with a fresh handler so that no state carries over from
  // the first round.
  for (const std::int64_t ended : {kTaskDone, kTaskFailed}) {
    SCOPED_TRACE(ended);
    HBTaskHandler handler(host_.requestHeartbeatNow(), clock_, &downloads_);
    handler.handleTasks(list({object("b", "contentdownload", 1, 0, def)}), true);
    handler.reportTaskStatus(*handler.storedTask("b"), "ended", ended);
    // Frees the group. Were the downloader of b still registered, task a would join it as
    // "download already running" instead of starting a new one.
    handler.removeDownloader("G");
    handler.handleTasks(list({object("b", "contentdownload", 1, 0, def), object("a", "contentdownload", 2, 0, def)}),
                        true);
    EXPECT_EQ(handler.storedTask("a")->message, "download scheduled");
    EXPECT_EQ(handler.storedTask("b")->taskdone, ended);  // the first report of a mirrors nothing
    // Confirms all states so far. If b appears in the later section, that can only come from the
    // report mirrored to it.
    sendHeartbeatOf(handler);

    auto running = handler.storedTask("a");
    static_cast<ContentDownloadTask&>(*running).progress.percent = 40;
    clock_.advance(1s);
    handler.reportTaskStatus(*running, "Download is at: 40%", kTaskOpen);
    auto b = handler.storedTask("b");
    EXPECT_EQ(b->taskdone, kTaskOpen);
    EXPECT_EQ(b->message, "Download is at: 40%");
    EXPECT_EQ(static_cast<ContentDownloadTask&>(*b).progress.percent, 40);
    EXPECT_EQ(b->date, handler.storedTask("a")->date);
    EXPECT_EQ(b->uuid, "b");
    EXPECT_TRUE(sendHeartbeatOf(handler).contains("b"));  // goes out again with its new state
  }
}

// The limit itself is still allowed: at 180 s nothing is cancelled, at 181 s the download is. Once
// the downloader of G is removed, another 600 s leave the count at 1.
TEST_F(HBTaskHandlerTest, StalledDownloadsAreCancelledAfter180Seconds) {
  handler_.handleTasks(list({object("a", "contentdownload", 1, 0, {{"taskid", "G"}, {"definition", json::object()}})}),
                       true);
  clock_.advance(180s);
  handler_.checkStuckDownloads();
  EXPECT_EQ(downloads_.cancels, 0);
  clock_.advance(1s);
  handler_.checkStuckDownloads();
  EXPECT_EQ(downloads_.cancels, 1);
  handler_.removeDownloader("G");
  clock_.advance(600s);
  handler_.checkStuckDownloads();
  EXPECT_EQ(downloads_.cancels, 1);
}

TEST_F(HBTaskHandlerTest, DownloaderCreationFailureAndCancellationOfUnassignedGroups) {
  const json g = {{"taskid", "G"}, {"definition", json::object()}};
  const json h = {{"taskid", "H"}, {"definition", json::object()}};
  handler_.handleTasks(list({object("g", "contentdownload", 1, 0, g), object("h", "contentdownload", 2, 0, h)}), true);
  EXPECT_EQ(handler_.runningDownloads(), (std::vector<std::string>{"G", "H"}));
  // Of the running groups G and H only H is named, so G is cancelled for good, with the given
  // reason, and leaves the running list.
  handler_.cancelDownloadsExcept({"H"}, "download canceled");
  EXPECT_EQ(handler_.runningDownloads(), (std::vector<std::string>{"H"}));
  EXPECT_EQ(downloads_.cancelReason, "download canceled");

  // When the factory gives a text instead of a downloader, the task fails at once with that text
  // behind a fixed prefix, rather than staying open with no download behind it.
  downloads_.fail = true;
  handler_.handleTasks(list({object("k", "contentdownload", 3, 0, {{"taskid", "K"}, {"definition", json::object()}})}),
                       false);
  auto k = handler_.storedTask("k");
  EXPECT_EQ(k->message, "failed to create S3Downloader: no credentials");
  EXPECT_EQ(k->taskdone, kTaskFailed);
}

TEST_F(HBTaskHandlerTest, ReportsThroughTheReporterReachTheHandlerOnlyWhileItLives) {
  std::shared_ptr<HBTaskHandler::StatusReporter> reporter;
  ContentDownloadTask task;
  {
    HBTaskHandler handler(host_.requestHeartbeatNow(), clock_, &downloads_);
    handler.handleTasks(list({object("g", "contentdownload", 1, 0, {{"taskid", "G"}, {"definition", json::object()}})}),
                        true);
    // The reporter is shared and the task is copied, so both are still valid after the handler is
    // gone at the end of this block.
    reporter = handler.statusReporter();
    task = static_cast<const ContentDownloadTask&>(*handler.storedTask("g"));
    reporter->reportTaskStatus(task, "Downloading", 0);
    reporter->removeDownloader("G");
    EXPECT_EQ(handler.storedTask("g")->message, "Downloading");
    EXPECT_TRUE(handler.runningDownloads().empty());
  }
  // A download cycle that outlives the handler reports into nothing instead of freed memory.
  reporter->reportTaskStatus(task, "Done", kTaskDone);
  reporter->removeDownloader("G");
}

// Built without a factory for operations, the handler falls back to its defaults. The task must
// end as failed with a clear message; left open, it would look to the server as if it were still
// to come.
TEST_F(HBTaskHandlerTest, WithoutAnOperationATaskFailsSayingSo) {
  HBTaskHandler handler(host_.requestHeartbeatNow(), clock_);
  handler.handleTasks(list({object("p", "play", 1)}), true);
  auto p = handler.storedTask("p");
  EXPECT_EQ(p->taskdone, kTaskFailed);
  EXPECT_EQ(p->message, "Task is not available on this player yet");
}

}  // namespace
}  // namespace oblanto
