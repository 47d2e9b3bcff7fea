#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/model/clock.h"
#include "base/serial_executor.h"
#include "tasks/content_downloader.h"
#include "tasks/model/task_list_decoder.h"
#include "tasks/model/task_visitor.h"

namespace oblanto {

// The task states of one heartbeat body, and what to confirm once that heartbeat succeeded.
struct TaskSection {
  nlohmann::json tasks = nlohmann::json::object();  // uuid -> record
  std::map<std::string, double> snapshot;           // uuid -> date of every held task
};

// Carries out the server's tasks and keeps each task's latest state until the server has seen
// it. An actor: all its work runs in order on its own executor, off the main thread. The public
// calls may come from any thread.
class HBTaskHandler {
 public:
  // Builds the operations that execute tasks (the visitor receives each new task). The handler
  // passes itself so the operations can report.
  using OperationsFactory = std::function<std::unique_ptr<TaskVisitor>(HBTaskHandler&)>;

  // `requestHeartbeatNow` asks the heartbeat loop to send its next heartbeat now (new task states
  // are due); it must never send from inside the call.
  HBTaskHandler(std::function<void()> requestHeartbeatNow, const Clock& clock,
                ContentDownloaderFactory* downloaders = nullptr, OperationsFactory operations = {});
  ~HBTaskHandler();

  // The task list of a verified heartbeat answer (complete = true) or of a push notification
  // (complete = false). Returns when the new tasks' own synchronous parts have run.
  void handleTasks(TaskList tasks, bool complete);

  // The status report; callable from any thread (it hops onto the actor).
  void reportTaskStatus(const Task& task, std::string message, std::int64_t taskdone);

  // The changed task states for a heartbeat body. Once that heartbeat has been answered,
  // confirmTaskSection() marks them as seen; after a failed heartbeat they are sent again.
  TaskSection buildTaskSection();
  void confirmTaskSection(const TaskSection& section);

  // Once per heartbeat cycle: cancels the transfers of downloads silent for over 180 s.
  void checkStuckDownloads();
  void removeDownloader(const std::string& taskid);
  // Cancels (for good) and forgets every running download whose taskid is not in `keep`.
  void cancelDownloadsExcept(const std::vector<std::string>& keep, const std::string& reason);

  // A copy of the stored state of a task (null when none); for tests and diagnostics.
  std::unique_ptr<Task> storedTask(const std::string& uuid);
  std::vector<std::string> runningDownloads();

  // Reports from work that may outlive the handler (a download cycle on the shared chain at
  // shutdown) go through this reporter; once the handler is gone they are dropped.
  class StatusReporter {
   public:
    void reportTaskStatus(const Task& task, std::string message, std::int64_t taskdone);
    void removeDownloader(const std::string& taskid);

   private:
    friend class HBTaskHandler;
    explicit StatusReporter(HBTaskHandler* handler) : handler_(handler) {}
    void cut();

    std::mutex mutex_;
    HBTaskHandler* handler_;
  };
  std::shared_ptr<StatusReporter> statusReporter() const { return statusReporter_; }

  // Runs `job` on the actor later (work that finished elsewhere hands its result back here).
  void post(std::function<void()> job) { actor_.post(std::move(job)); }

  // ---- on the actor only (task operations call these) ----
  void updateTaskStatus(const Task& task, std::string message, std::int64_t taskdone);
  void handleContentdownload(const ContentDownloadTask& task);
  const Clock& clock() const { return clock_; }

 private:
  void handleTasksOnActor(TaskList tasks, bool complete);
  void handleUnlistedTasks(const std::set<std::string>& listed);
  void pruneFinishedTasks(const std::set<std::string>& listed);
  void execute(const Task& task);

  std::function<void()> requestHeartbeatNow_;
  const Clock& clock_;
  ContentDownloaderFactory* downloaderFactory_;
  std::unique_ptr<TaskVisitor> operations_;

  std::map<std::string, std::unique_ptr<Task>> activeTasks_;
  std::map<std::string, double> lastTasks_;
  std::set<std::string> takenOn_;       // every uuid run while the server lists it
  std::set<std::string> noSecondPhase_;  // special tasks that arrived already done
  std::map<std::string, std::unique_ptr<ContentDownloader>> downloaders_;

  std::shared_ptr<StatusReporter> statusReporter_{new StatusReporter(this)};
  SerialExecutor actor_{"task-handler"};
};

}  // namespace oblanto
