#pragma once

#include <mutex>

#include "heartbeat/heartbeat_task_handler.h"
#include "tasks/hb_task_handler.h"

namespace oblanto {

// The task handler as the heartbeat drives it: the task list of each verified answer goes in,
// the changed task states of each heartbeat body come out, and are marked seen once confirmed.
class HeartbeatTasks final : public HeartbeatTaskHandler {
 public:
  explicit HeartbeatTasks(HBTaskHandler& handler) : handler_(handler) {}

  nlohmann::json changedTasksForHeartbeat() override;
  nlohmann::json peekChangedTasks() override { return handler_.buildTaskSection().tasks; }
  void confirmTasksSent() override;
  void handleTasks(const std::vector<nlohmann::json>& tasks, bool fromHeartbeat) override;
  void checkStuckDownloads() override { handler_.checkStuckDownloads(); }

 private:
  HBTaskHandler& handler_;
  std::mutex mutex_;
  TaskSection lastSection_;  // the states of the body built last, confirmed once it got through
};

}  // namespace oblanto
