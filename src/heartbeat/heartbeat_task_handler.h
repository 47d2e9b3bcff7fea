#pragma once

// The seam between the heartbeat and the server tasks. The heartbeat hands over the task list of
// a verified answer as the JSON objects the server sent (in the server's order) and asks, for
// every heartbeat body, for the task states that changed since the previous body.

#include <vector>

#include <nlohmann/json.hpp>

namespace oblanto {

class HeartbeatTaskHandler {
 public:
  virtual ~HeartbeatTaskHandler() = default;

  // uuid -> the task record's JSON, for every task whose state changed since the states were
  // last confirmed.
  virtual nlohmann::json changedTasksForHeartbeat() = 0;
  // The same states for a body sent elsewhere (the test heartbeat of a server move): nothing is
  // recorded, so the regular heartbeat still carries and confirms them.
  virtual nlohmann::json peekChangedTasks() = 0;
  // The states of the body built last reached the server (its answer verified). Until then they
  // go again with every heartbeat, so a failed heartbeat loses no task state.
  virtual void confirmTasksSent() = 0;

  // The verified task list of an answer. Only called after the payload's signature verified.
  virtual void handleTasks(const std::vector<nlohmann::json>& tasks, bool fromHeartbeat) = 0;

  // Cancels content downloads whose task has reported no progress for too long.
  virtual void checkStuckDownloads() = 0;
};

}  // namespace oblanto
