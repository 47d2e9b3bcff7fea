/*
 * Passes tasks between the heartbeat and the task handler. The section built last is kept, and a
 * confirmation returns that one; a newer build replaces it.
 */
#include "app/heartbeat_tasks.h"

#include "base/logging/log.h"

namespace oblanto {

nlohmann::json HeartbeatTasks::changedTasksForHeartbeat() {
  TaskSection section = handler_.buildTaskSection();
  nlohmann::json tasks = section.tasks;
  std::lock_guard lock(mutex_);
  lastSection_ = std::move(section);
  return tasks;
}

void HeartbeatTasks::confirmTasksSent() {
  TaskSection section;
  {
    std::lock_guard lock(mutex_);
    // Copied so that the handler runs without the mutex held.
    section = lastSection_;
  }
  handler_.confirmTaskSection(section);
}

void HeartbeatTasks::handleTasks(const std::vector<nlohmann::json>& tasks, bool fromHeartbeat) {
  auto list = decodeTaskList(nlohmann::json(tasks));
  if (!list) {
    LOG_ERROR("the task list holds an element that is not a task object; no task was taken");
    return;
  }
  handler_.handleTasks(std::move(*list), fromHeartbeat);
}

}  // namespace oblanto
