#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/base/serial_executor.h"
#include "tasks/hb_task_handler.h"
#include "tasks/machine_control.h"

namespace oblanto {

class HBOnOffSchedulesHelper;
class PowerCommands;
class SystemSettings;

// The machine tasks of this player: time zone, computer name and time server (with the task's
// administrator password), restart of the player, reboot, shutdown, standby and the wake of
// other players. Work that waits for the system runs on a worker of its own and reports through
// the handler; the other machine tasks say they are not available.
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
  };

  explicit LinuxMachineControl(Environment environment) : env_(std::move(environment)) {}
  ~LinuxMachineControl() override { worker_.stop(); }

  std::string currentTimeZone() override { return env_.currentTimeZone(); }
  void handle(const std::string& op, const Task& task, HBTaskHandler& handler, bool secondRun) override;

  // Lets the work already posted finish (tests).
  void drain() { worker_.drain(); }

 private:
  void changeTimezone(const Task& task, HBTaskHandler::StatusReporter& handler);
  void changeDeviceName(const Task& task, HBTaskHandler::StatusReporter& handler);
  void setNtp(const Task& task, HBTaskHandler::StatusReporter& handler);
  void clientWake(const Task& task, HBTaskHandler& handler);

  Environment env_;
  SerialExecutor worker_{"machine-tasks"};
};

// Installs the password-less sudo rules of the power commands: runs the "updateSudoers" script
// as root with the task's password, only when root owns it and nobody else may change it.
// The failure, or none.
std::optional<std::string> runUpdateSudoersScript(const std::optional<std::filesystem::path>& script,
                                                  const std::string& password);

}  // namespace oblanto
