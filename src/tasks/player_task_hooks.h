#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <variant>
#include <optional>
#include <string>

#include "tasks/model/server_move.h"

namespace oblanto {
class HBTaskHandler;
class Task;
class UpdateAppContentTask;
}

namespace oblanto {

// What task operations ask of the running player (playback, menus, the local API, the receiver
// watch, wake on magic packets). Each hook may be empty: then only the settings change and the
// player picks them up where it next reads them. Hooks run on the caller's thread; those that
// touch playback hop to the main thread themselves.
struct PlayerTaskHooks {
  std::function<void(bool enabled)> setOnScreenMenuEnabled;  // also closes an open menu level
  std::function<void(bool start)> switchWebService;
  std::function<void()> airServerSettingChanged;
  std::function<void()> updateWakeOnMagicPacket;
  std::function<void()> updateMustacheData;
  std::function<void()> loadAdvertisingSettings;
  // True when an app of that name is installed and took the content update of the task (the app
  // then reports its states through the handler).
  std::function<bool(const std::string& appName, const UpdateAppContentTask& task, HBTaskHandler& handler)>
      startAppContentDownload;

  // Volume: the player's own level (0...1, set at once or faded) and the machine's output.
  std::function<void(float level, std::chrono::duration<double> fade)> setPlayerVolume;
  std::function<void(float level, bool unmute)> setSystemVolume;
  std::function<void()> restartSync;
  std::function<void()> refreshPlayerWindow;
  // The Flingo role: starts or stops the local API and discovery for "controller" / "actor".
  std::function<void(const std::string& role)> applyFlingoRole;
  std::function<void(bool minimized)> setFlingoTouchpadMinimized;
  // Applies a newly stored on/off schedule file with the sudo rules its power commands need (the
  // task's password installs them); the error text, or nothing once the schedule is in force.
  std::function<std::optional<std::string>(const Task& task)> updateSudoersAndSchedules;

  // ---- playback (each hop to the main thread and return when done) ----
  enum class PlayBy { taskid, id, name, rfid };
  // Looks the key up (a group, else a shown component with that id; by RFID the tag map) and
  // plays it; true when something plays.
  std::function<bool(PlayBy by, const std::string& key)> play;
  std::function<void(const std::string& trigger)> setTrigger;  // "CLOUD_PLAY", "CLOUD_STOP", "NONE"
  std::function<void()> stopPlayback;                          // the main and the background control
  std::function<void(bool visible)> setInfobarVisible;
  std::function<bool()> hasContent;
  std::function<void()> activateScheduler;  // scheduler state ACTIVE, then the schedule check
  std::function<void(double x, double y)> inputEvent;

  // ---- monitoring ----
  std::function<void(const std::string& taskId, double untilSeconds, bool screenshots, double frequency)>
      addMonitoringSession;
  std::function<void(const std::string& taskId)> removeMonitoringSessions;
  std::function<void()> screenshotWithNextHeartbeat;

  // ---- play logs and the heartbeat ----
  // Packs the play logs; the archive's path, or the error text.
  std::function<std::variant<std::filesystem::path, std::string>()> zipPlayLogs;
  // Sends a test heartbeat to the new base URL and takes its key, without storing it yet (the old
  // server keeps its task states); then sendHeartbeatAndWait() reports to the old server, and
  // switchServer() puts the new address and key in force together.
  std::function<ServerMove(const std::string& newBaseUrl)> testNewServer;
  std::function<void()> sendHeartbeatAndWait;
  std::function<bool(const std::string& newBaseUrl)> switchServer;
};

}  // namespace oblanto
