#pragma once

#include "base/serial_executor.h"
#include "tasks/machine_control.h"
#include "tasks/settings_fetch_operations.h"

namespace oblanto {

// Every task operation of the player: playback, monitoring, the play-log upload, the server move,
// the content and app tasks and the hand-over of machine tasks. Without a machine control the
// machine tasks report that they are not available here.
class ServerTaskOperations : public SettingsFetchOperations {
 public:
  ServerTaskOperations(HBTaskHandler& handler, PlayerTaskHooks hooks, ManagementRequester& requester,
                       std::filesystem::path settingsFolder, MachineControl* machine = nullptr)
      : SettingsFetchOperations(handler, std::move(hooks), requester, std::move(settingsFolder)),
        requester_(requester), machine_(machine) {}

  using SettingsFetchOperations::visit;
  // monitoring
  void visit(const ActivateMonitoringTask& task) override;
  void visit(const DeactivateMonitoringTask& task) override;
  void visit(const ScreenshotTask& task) override;
  // playback
  void visit(const PlayTask& task) override;
  void visit(const StopTask& task) override;
  void visit(const ShowSystemInfoTask& task) override;
  void visit(const SystemInfoOffTask& task) override;
  void visit(const ActivateSchedulerTask& task) override;
  void visit(const InputEventTask& task) override;
  // content and server
  void visit(const SetPlayerIDsTask& task) override;
  void visit(const SetSturnTunurlsTask& task) override;
  void visit(const UploadPlaylogTask& task) override;
  void visit(const SetHeartbeatURLTask& task) override;
  // machine
  void visit(const ChangeTimezoneTask& task) override;
  void visit(const ChangeDeviceNameTask& task) override;
  void visit(const SetNTPTask& task) override;
  void visit(const RebootTask& task) override;
  void visit(const ClientWakeTask& task) override;
  void visit(const UpdatePlayerTask& task) override;
  void visit(const UpdateProxyTask& task) override;
  void visit(const UpdateDisplaysTask& task) override;
  void visit(const VPNConfigTask& task) override;
  void visit(const UpdateRFIDSettingsTask& task) override;
  void visit(const EnableVPNTask& task) override;
  void visit(const DisableVPNTask& task) override;
  void visit(const RestartMediaBrowserTask& task) override;
  void visit(const ShutdownOSTask& task) override;
  void visit(const StandbyTask& task) override;
  void visit(const WakeupTask& task) override;

 private:
  // Runs `job` on the actor after this task list (the announce-and-detach tasks).
  void later(std::function<void()> job);
  // Runs `job` off the actor: work that waits for the main thread or the heartbeat, which may in
  // turn wait for the actor. It reports through reportTaskStatus().
  void background(std::function<void()> job) { background_.post(std::move(job)); }
  // What a background job reports when it is over.
  struct TaskOutcome {
    std::string message;
    std::int64_t taskdone;
  };
  using BackgroundJob = std::function<TaskOutcome(const PlayerTaskHooks&)>;
  // Reports `startMessage` (when given) as open now, then runs `job` in the background and reports
  // the outcome it gives.
  void runAndReport(const Task& task, const char* startMessage, BackgroundJob job);
  void play(const Task& task, PlayerTaskHooks::PlayBy by, const std::string& key);
  void machine(const char* op, const Task& task, const char* startMessage = nullptr);

  ManagementRequester& requester_;
  MachineControl* machine_;
  SerialExecutor background_{"task-jobs"};
};

}  // namespace oblanto
