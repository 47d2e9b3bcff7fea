#include "tasks/hb_task_handler.h"

#include <algorithm>

#include "base/logging/log.h"
#include "base/text.h"
#include "tasks/default_task_operations.h"
#include "tasks/model/task_records.h"

namespace oblanto {
namespace {

double millisecondsSince1970(TimePoint t) {
  return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count();
}

bool isFinished(std::int64_t taskdone) { return taskdone == kTaskDone || taskdone == kTaskFailed; }

}  // namespace

HBTaskHandler::HBTaskHandler(std::function<void()> requestHeartbeatNow, const Clock& clock,
                             ContentDownloaderFactory* downloaders, OperationsFactory operations)
    : requestHeartbeatNow_(std::move(requestHeartbeatNow)), clock_(clock), downloaderFactory_(downloaders) {
  operations_ = operations ? operations(*this) : std::make_unique<DefaultTaskOperations>(*this);
}

HBTaskHandler::~HBTaskHandler() {
  statusReporter_->cut();
  actor_.stop();
}

// Both calls only post onto the actor, so holding the lock across them never waits on it.
void HBTaskHandler::StatusReporter::reportTaskStatus(const Task& task, std::string message, std::int64_t taskdone) {
  std::lock_guard lock(mutex_);
  if (handler_) handler_->reportTaskStatus(task, std::move(message), taskdone);
}

void HBTaskHandler::StatusReporter::removeDownloader(const std::string& taskid) {
  std::lock_guard lock(mutex_);
  if (handler_) handler_->removeDownloader(taskid);
}

void HBTaskHandler::StatusReporter::cut() {
  std::lock_guard lock(mutex_);
  handler_ = nullptr;
}

// ---- the task loop --------------------------------------------------------------------------

void HBTaskHandler::handleTasks(TaskList tasks, bool complete) {
  auto shared = std::make_shared<TaskList>(std::move(tasks));
  actor_.postAndWait([this, shared, complete] { handleTasksOnActor(std::move(*shared), complete); });
}

void HBTaskHandler::handleTasksOnActor(TaskList tasks, bool complete) {
  std::stable_sort(tasks.begin(), tasks.end(), [](const auto& a, const auto& b) { return a->date < b->date; });

  std::set<std::string> listed;
  for (const auto& task : tasks) listed.insert(task->uuid);

  // A task is taken on once while the server lists it, even when its operation stored no state,
  // and even when two overlapping lists carry it.
  std::vector<const Task*> fresh;
  std::set<std::string> freshUuids;
  for (const auto& task : tasks) {
    if (activeTasks_.contains(task->uuid) || takenOn_.contains(task->uuid) || freshUuids.contains(task->uuid)) continue;
    fresh.push_back(task.get());
    freshUuids.insert(task->uuid);
  }

  if (complete) {
    handleUnlistedTasks(listed);
    pruneFinishedTasks(listed);
    std::erase_if(takenOn_, [&](const std::string& uuid) { return !listed.contains(uuid) && !activeTasks_.contains(uuid); });
    std::erase_if(noSecondPhase_, [&](const std::string& uuid) { return !activeTasks_.contains(uuid); });
  }

  for (const Task* task : fresh) {
    takenOn_.insert(task->uuid);
    if (task->isSpecial() && task->taskdone != kTaskOpen) {
      // Acting on a disruptive task the server already lists as finished would repeat a reboot
      // or shutdown (for instance after the player restarted): keep its state, never act.
      noSecondPhase_.insert(task->uuid);
      updateTaskStatus(*task, "Task was already finished, not run again", task->taskdone);
      continue;
    }
    execute(*task);
  }

  // The states just stored go out with a heartbeat at once; the loop sends it, not this call.
  if (!fresh.empty() && requestHeartbeatNow_) requestHeartbeatNow_();
}

void HBTaskHandler::execute(const Task& task) {
  try {
    task.accept(*operations_);
  } catch (const std::exception& e) {
    LOG_ERROR("task {} failed: {}", task.uuid, e.what());
    updateTaskStatus(task, std::string("Task failed: ") + e.what(), kTaskFailed);
  }
}

void HBTaskHandler::handleUnlistedTasks(const std::set<std::string>& listed) {
  std::vector<std::string> unlisted;
  for (const auto& [uuid, task] : activeTasks_) {
    if (!listed.contains(uuid)) unlisted.push_back(uuid);
  }
  for (const auto& uuid : unlisted) {
    auto it = activeTasks_.find(uuid);
    if (it == activeTasks_.end()) continue;
    if (it->second->taskdone == kTaskFailed) {
      activeTasks_.erase(it);
      continue;
    }
    if (it->second->taskdone == kTaskDone && it->second->isSpecial() && !noSecondPhase_.contains(uuid)) {
      // The server has seen the announcement: now the task acts.
      auto stored = it->second->clone();
      execute(*stored);
    }
  }
}

void HBTaskHandler::pruneFinishedTasks(const std::set<std::string>& listed) {
  std::erase_if(activeTasks_, [&](const auto& entry) {
    return entry.second->taskdone != kTaskOpen && !listed.contains(entry.first);
  });
}

// ---- status reports -------------------------------------------------------------------------

void HBTaskHandler::reportTaskStatus(const Task& task, std::string message, std::int64_t taskdone) {
  std::shared_ptr<Task> copy = task.clone();
  actor_.post([this, copy, message = std::move(message), taskdone]() mutable {
    updateTaskStatus(*copy, std::move(message), taskdone);
  });
}

void HBTaskHandler::updateTaskStatus(const Task& task, std::string message, std::int64_t taskdone) {
  std::unique_ptr<Task> copy = task.clone();
  // Messages quote errors of object stores, servers and the system: the heartbeat carries them
  // as JSON text, so they are made valid UTF-8 here, where they all come in.
  copy->message = validUtf8(message);
  copy->taskdone = taskdone;
  copy->date = millisecondsSince1970(clock_.now());

  const auto existing = activeTasks_.find(copy->uuid);
  const bool hadEntry = existing != activeTasks_.end();
  // A progress report that arrives after the final one must not reopen the task.
  if (hadEntry && isFinished(existing->second->taskdone) && taskdone == kTaskOpen) return;

  const auto* download = dynamic_cast<const ContentDownloadTask*>(copy.get());
  std::unique_ptr<ContentDownloadTask> mirror;
  if (download != nullptr) mirror = std::make_unique<ContentDownloadTask>(*download);
  const std::string uuid = copy->uuid;
  activeTasks_[uuid] = std::move(copy);
  if (!hadEntry || !mirror) return;

  // Every task attached to the same running download takes over its state and progress.
  for (auto& [otherUuid, other] : activeTasks_) {
    if (otherUuid == uuid) continue;
    auto* attached = dynamic_cast<ContentDownloadTask*>(other.get());
    // Its own state does not count: one that ended is running again with the download.
    if (attached == nullptr || attached->taskid != mirror->taskid) continue;
    attached->taskdone = mirror->taskdone;
    attached->date = mirror->date;
    attached->message = mirror->message;
    attached->progress = mirror->progress;
  }
}

// ---- heartbeat task section -----------------------------------------------------------------

TaskSection HBTaskHandler::buildTaskSection() {
  TaskSection section;
  actor_.postAndWait([&] {
    for (const auto& [uuid, task] : activeTasks_) {
      section.snapshot[uuid] = task->date;
      const auto seen = lastTasks_.find(uuid);
      if (seen != lastTasks_.end() && !(task->date > seen->second)) continue;
      try {
        section.tasks[uuid] = task->toJson();
      } catch (const std::exception& e) {
        LOG_ERROR("task {} could not be encoded: {}", uuid, e.what());
        section.snapshot.erase(uuid);
      }
    }
  });
  return section;
}

void HBTaskHandler::confirmTaskSection(const TaskSection& section) {
  actor_.post([this, snapshot = section.snapshot] {
    for (const auto& [uuid, date] : snapshot) {
      auto& seen = lastTasks_[uuid];
      seen = std::max(seen, date);
    }
    std::erase_if(lastTasks_, [&](const auto& entry) { return !activeTasks_.contains(entry.first); });
  });
}

// ---- content downloads ----------------------------------------------------------------------

void HBTaskHandler::handleContentdownload(const ContentDownloadTask& task) {
  if (downloaders_.contains(task.taskid)) {
    updateTaskStatus(task, "download already running, adding task", kTaskOpen);
    return;
  }
  if (downloaderFactory_ == nullptr) {
    updateTaskStatus(task, "failed to create S3Downloader: content download is not available", kTaskFailed);
    return;
  }
  auto created = downloaderFactory_->create(*this, task);
  if (auto* error = std::get_if<std::string>(&created)) {
    updateTaskStatus(task, "failed to create S3Downloader: " + *error, kTaskFailed);
    return;
  }
  auto& downloader = downloaders_[task.taskid];
  downloader = std::move(std::get<std::unique_ptr<ContentDownloader>>(created));
  updateTaskStatus(task, "download scheduled", kTaskOpen);
  downloader->startDownload();
}

void HBTaskHandler::checkStuckDownloads() {
  actor_.postAndWait([this] {
    const double now = millisecondsSince1970(clock_.now());
    for (const auto& [uuid, task] : activeTasks_) {
      const auto* download = dynamic_cast<const ContentDownloadTask*>(task.get());
      if (download == nullptr) continue;
      if ((now - download->date) / 1000.0 <= 180.0) continue;
      const auto it = downloaders_.find(download->taskid);
      if (it == downloaders_.end()) continue;
      LOG_WARNING("download {} made no progress for 180 s: cancelling its transfers", download->taskid);
      it->second->cancelDownloads();
    }
  });
}

void HBTaskHandler::removeDownloader(const std::string& taskid) {
  actor_.post([this, taskid] { downloaders_.erase(taskid); });
}

void HBTaskHandler::cancelDownloadsExcept(const std::vector<std::string>& keep, const std::string& reason) {
  actor_.postAndWait([&] {
    for (auto it = downloaders_.begin(); it != downloaders_.end();) {
      if (std::find(keep.begin(), keep.end(), it->first) != keep.end()) {
        ++it;
        continue;
      }
      it->second->cancelForGood(reason);
      it = downloaders_.erase(it);
    }
  });
}

// ---- inspection -----------------------------------------------------------------------------

std::unique_ptr<Task> HBTaskHandler::storedTask(const std::string& uuid) {
  std::unique_ptr<Task> out;
  actor_.postAndWait([&] {
    if (auto it = activeTasks_.find(uuid); it != activeTasks_.end()) out = it->second->clone();
  });
  return out;
}

std::vector<std::string> HBTaskHandler::runningDownloads() {
  std::vector<std::string> out;
  actor_.postAndWait([&] {
    for (const auto& [taskid, downloader] : downloaders_) out.push_back(taskid);
  });
  return out;
}

}  // namespace oblanto
