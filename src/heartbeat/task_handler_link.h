#pragma once

// Connects the heartbeat to the task handler: the verified task list goes to the handler as
// task records, and the handler's changed task states come back for every heartbeat body.

#include <mutex>

#include "heartbeat/heartbeat_task_handler.h"
#include "heartbeat/loop_sleeper.h"
#include "tasks/hb_task_handler.h"

namespace oblanto::heartbeat {

class TaskHandlerLink final : public HeartbeatTaskHandler {
 public:
  explicit TaskHandlerLink(HBTaskHandler& handler) : handler_(handler) {}

  nlohmann::json changedTasksForHeartbeat() override;
  void confirmTasksSent() override;
  void handleTasks(const std::vector<nlohmann::json>& tasks, bool fromHeartbeat) override;
  void checkStuckDownloads() override { handler_.checkStuckDownloads(); }

 private:
  HBTaskHandler& handler_;
  std::mutex mutex_;
  TaskSection section_;  // of the body built last
};

// The task handler's "send a heartbeat now": wakes the heartbeat loop, never sends itself.
class LoopWaker final : public TaskHandlerHost {
 public:
  explicit LoopWaker(LoopSleeper& sleeper) : sleeper_(sleeper) {}
  void requestHeartbeatNow() override { sleeper_.wake(); }

 private:
  LoopSleeper& sleeper_;
};

}  // namespace oblanto::heartbeat
