/*
 * Ends a task either in the handler's download hand-off or as a stored failure that gives its
 * reason; it runs on the handler's actor, which is why updateTaskStatus() can be called directly.
 */
#include "tasks/default_task_operations.h"

#include "tasks/hb_task_handler.h"
#include "tasks/model/task_records.h"

namespace oblanto {

void DefaultTaskOperations::visitTask(const Task& task) {
  handler_.updateTaskStatus(task, "Task is not available on this player yet", kTaskFailed);
}

void DefaultTaskOperations::visit(const UnknownTask& task) {
  handler_.updateTaskStatus(task, "Task is not implemented", kTaskFailed);
}

void DefaultTaskOperations::visit(const ErrorTask& task) {
  handler_.updateTaskStatus(task, "Task had error parsing: " + task.message.value_or(""), kTaskFailed);
}

void DefaultTaskOperations::visit(const ContentDownloadTask& task) { handler_.handleContentdownload(task); }

}  // namespace oblanto
