#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/serial_executor.h"
#include "tasks/hb_task_handler.h"
#include "tasks/machine_control.h"

namespace oblanto {

class ApplicationProxy;
class HBDisplayHelper;
class HBOnOffSchedulesHelper;
class HBVPNHelper;
class ManagementRequester;
class PowerCommands;
class ReleaseFolders;
class SystemSettings;
struct RequestOutcome;

// The machine tasks of this player: time zone, computer name and time server (with the task's
// administrator password), restart of the player, reboot, shutdown, standby, the wake of other
// players, and the tasks that fetch their configuration with a signed request: proxy (the
// player's own requests and the machine's software), VPN
// configuration, RFID reader and displays; the VPN's start and stop and the player's own update.
// Work that waits for the system or the network runs on a worker of its own and reports through
// the handler; a task whose service this player was built without says it is not available.
class LinuxMachineControl final : public MachineControl {
 public:
  struct Environment {
    SystemSettings& system;
    PowerCommands& power;
    HBOnOffSchedulesHelper& schedules;
    std::function<std::string()> currentTimeZone;
    // The task's administrator password; throws when none comes.
    std::function<std::string(const Task&)> getPassword;
    // Ends the player with the status its service manager restarts it on.
    std::function<void()> restartPlayer;
    // The new computer name reaches the peers (discovery restarted); may be empty.
    std::function<void()> computerNameChanged;

    // ---- each may be missing: its tasks then report that they are not available ----
    ManagementRequester* requester = nullptr;  // the signed configuration fetch
    ApplicationProxy* proxy = nullptr;
    HBVPNHelper* vpn = nullptr;
    // Cancels the heartbeat's pending stop of a VPN it started for a while.
    std::function<void()> cancelPendingVpnStop = {};
    // Starts, reconfigures or stops the RFID reader by the settings just stored (on the main
    // thread, where the reader lives).
    std::function<void()> reconfigureRfidReader = {};
    HBDisplayHelper* displays = nullptr;
    // The player's own update: the releases and the publisher's public key (PEM), or none; the
    // running release's version, which no update goes back behind; why a release made current
    // would not start (the player's unit does not start the releases), or none when it would.
    ReleaseFolders* releases = nullptr;
    std::function<std::optional<std::string>()> publisherKey = {};
    std::string runningVersion = {};
    std::function<std::optional<std::string>()> releaseStartRefusal = {};
    // The machine's proxy: the script root runs for it (none: the installed package's) and the
    // names of the network interfaces (none given: the kernel's list).
    std::optional<std::filesystem::path> proxyScript = std::nullopt;
    std::function<std::optional<std::vector<std::string>>()> interfaceNames = {};
  };

  explicit LinuxMachineControl(Environment environment) : env_(std::move(environment)) {}
  ~LinuxMachineControl() override { worker_->stop(); }

  std::string currentTimeZone() override { return env_.currentTimeZone(); }
  void handle(const std::string& op, const Task& task, HBTaskHandler& handler, bool secondRun) override;

  // Lets the work already posted finish (tests).
  void drain() { worker_->drain(); }

 private:
  void changeTimezone(const Task& task, HBTaskHandler::StatusReporter& handler);
  void changeDeviceName(const Task& task, HBTaskHandler::StatusReporter& handler);
  void setNtp(const Task& task, HBTaskHandler::StatusReporter& handler);
  void clientWake(const Task& task, HBTaskHandler& handler);

  using Answered = std::function<void(const Task&, const RequestOutcome&, HBTaskHandler::StatusReporter&)>;
  // Signs {"uuid"}, reports "Started handling task..." and posts to `url`; `answered` then runs on
  // the worker. No state when nothing could be signed: the task is not taken on again while the
  // server lists it.
  void fetchSigned(const Task& task, HBTaskHandler& handler, const std::string& url, std::chrono::seconds timeout,
                   Answered answered);
  void updateProxy(const Task& task, const RequestOutcome& answer, HBTaskHandler::StatusReporter& handler);
  void updateRfidSettings(const Task& task, const RequestOutcome& answer, HBTaskHandler::StatusReporter& handler);
  void updateDisplays(const Task& task, const RequestOutcome& answer, HBTaskHandler::StatusReporter& handler);
  void vpnConfig(const Task& task, const RequestOutcome& answer, HBTaskHandler::StatusReporter& handler);
  void updatePlayer(const Task& task, HBTaskHandler::StatusReporter& handler);
  void switchToUpdatedPlayer(const Task& task);
  std::optional<std::string> releaseStartRefusal() const;
  void vpnStartOrStop(const std::string& op, const Task& task, HBTaskHandler& handler);

  Environment env_;
  // Shared with the answers of requests, which may come after this control is gone.
  std::shared_ptr<SerialExecutor> worker_ = std::make_shared<SerialExecutor>("machine-tasks");
};

// Installs the password-less sudo rules of the power commands: runs the "updateSudoers" script
// as root with the task's password, only when root owns it and nobody else may change it.
// The failure, or none.
std::optional<std::string> runUpdateSudoersScript(const std::optional<std::filesystem::path>& script,
                                                  const std::string& password);

}  // namespace oblanto
