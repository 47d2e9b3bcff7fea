#pragma once

// Stand-ins for the services the heartbeat calls before those services exist. Each logs what
// the real one would do and changes nothing, so that the loop runs end to end meanwhile.

#include <mutex>

#include "heartbeat/heartbeat_neighbours.h"
#include "heartbeat/heartbeat_task_handler.h"

namespace oblanto {

class LoggingTaskHandler final : public HeartbeatTaskHandler {
 public:
  nlohmann::json changedTasksForHeartbeat() override { return nlohmann::json::object(); }
  nlohmann::json peekChangedTasks() override { return nlohmann::json::object(); }
  void confirmTasksSent() override {}
  void handleTasks(const std::vector<nlohmann::json>& tasks, bool fromHeartbeat) override;
  void checkStuckDownloads() override {}
};

class LoggingVpnControl final : public VpnControl {
 public:
  std::optional<std::string> startVpn() override;
  std::optional<std::string> stopVpn() override;
};

// Records the weekday like the real helper, applies no schedule.
class LoggingOnOffSchedules final : public OnOffSchedules {
 public:
  std::optional<std::string> updateOnOffSchedules() override;
  std::string schedulesSetForDay() const override;

 private:
  mutable std::mutex mutex_;
  std::string day_;
};

class NoScreenshots final : public ScreenshotSource {
 public:
  std::optional<QImage> takeScreenshot() override;
};

class LoggingPlayback final : public HeartbeatPlayback {
 public:
  void setRegistered(bool registered) override;
  void reload() override;
  void loadAdSchedulers() override;
};

class LoggingContentCleanup final : public HeartbeatContentCleanup {
 public:
  void readDisplayGroup(const HeartbeatPayload&) override {}
  void cleanContentRootDirectoryAndSubdirectories(const HeartbeatPayload&) override {}
};

class NoSystemLogs final : public SystemLogSource {
 public:
  std::optional<nlohmann::json> getLogsToBeSentViaHeartbeat() override { return std::nullopt; }
  void cleanUpLogs() override {}
  void saveUnsentLogs() override {}
};

}  // namespace oblanto
