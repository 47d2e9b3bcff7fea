#pragma once

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <vector>

#include "tasks/model/task.h"
#include "tasks/model/task_type.h"

namespace oblanto {

using TaskList = std::vector<std::unique_ptr<Task>>;

// Decodes one task object as the record its "tasktype" names. A name the player does not know
// gives an UnknownTask; data that does not read gives an ErrorTask whose message says why; an
// object that reads as neither (no uuid, taskdone, date or text tasktype) gives no record.
std::unique_ptr<Task> decodeTask(const nlohmann::json& taskObject);

// Decodes the "tasks" array of a heartbeat answer, in array order. An element that is not an
// object fails the whole list (and with it the answer): the result is then empty.
std::optional<TaskList> decodeTaskList(const nlohmann::json& tasks);

// The record decoder of a task type (UnknownTask for `unknown`).
using TaskDecoder = std::unique_ptr<Task> (*)(const class TaskJsonReader&);
TaskDecoder decoderFor(TaskType type);

}  // namespace oblanto
