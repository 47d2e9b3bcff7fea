/*
 * Passes task data between the heartbeat and the task handler: the section built last is kept, and
 * the later confirmation hands a copy of it back to the handler.
 */
#include "heartbeat/task_handler_link.h"

#include "core/logging/log.h"
#include "tasks/model/task_list_decoder.h"

namespace oblanto::heartbeat {

nlohmann::json TaskHandlerLink::changedTasksForHeartbeat() {
  // The handler is called outside mutex_ here and in confirmTasksSent(), so the lock covers only
  // the access to section_.
  TaskSection section = handler_.buildTaskSection();
  std::lock_guard lock(mutex_);
  section_ = std::move(section);
  return section_.tasks;
}

void TaskHandlerLink::confirmTasksSent() {
  TaskSection section;
  {
    std::lock_guard lock(mutex_);
    section = section_;
  }
  handler_.confirmTaskSection(section);
}

void TaskHandlerLink::handleTasks(const std::vector<nlohmann::json>& tasks, bool fromHeartbeat) {
  std::optional<TaskList> list = decodeTaskList(nlohmann::json(tasks));
  if (!list) {
    // The answer decoding already refuses such a list; kept as a guard.
    LOG_ERROR("task list of the heartbeat answer could not be read");
    return;
  }
  handler_.handleTasks(std::move(*list), fromHeartbeat);
}

}  // namespace oblanto::heartbeat
