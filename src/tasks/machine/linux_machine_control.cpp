/*
 * Carries out machine tasks by their operation name and reports how they ended. handle picks the
 * branch: work that waits for the system is posted to one worker, while tasks with a remote
 * configuration first go through fetchSigned, whose answer comes back to that same worker. Posted
 * jobs therefore run apart from the caller and hold their own copy of the task. The time zone,
 * name and time server tasks check their value first, then get the password, then change the
 * system, and stop with a failed status at the first step that fails.
 */
#include "tasks/machine/linux_machine_control.h"

#include <sys/stat.h>

#include <exception>

#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "platform/machine/system_settings.h"
#include "platform/process/hb_process_helper.h"
#include "platform/wake_on_lan/awake.h"
#include "tasks/hb_task_handler.h"
#include "tasks/machine/hb_on_off_schedules_helper.h"
#include "tasks/machine/hb_vpn_helper.h"
#include "tasks/machine/machine_value_checks.h"
#include "tasks/machine/power_commands.h"
#include "tasks/management_requester.h"
#include "tasks/model/task_records.h"

namespace oblanto {

// Branches are tried from top to bottom and a match returns at once. An operation whose service is
// missing from the environment, or that acts only on the second run and comes on the first,
// matches none and ends at notAvailable.
void LinuxMachineControl::handle(const std::string& op, const Task& task, HBTaskHandler& handler, bool secondRun) {
  auto reporter = handler.statusReporter();
  // A posted job runs after handle may have returned, so it keeps a clone of the task and a shared
  // reporter instead of references to the arguments.
  std::shared_ptr<Task> record = task.clone();
  if (op == "changetimezone") return worker_->post([this, record, reporter] { changeTimezone(*record, *reporter); });
  if (op == "changedevicename")
    return worker_->post([this, record, reporter] { changeDeviceName(*record, *reporter); });
  if (op == "setntp") return worker_->post([this, record, reporter] { setNtp(*record, *reporter); });
  // Runs on the calling thread, unlike its neighbours, and so reports through the handler
  // directly.
  if (op == "clientwake") return clientWake(task, handler);
  if (secondRun && op == "reboot") return worker_->post([this] { env_.power.restartCommand(); });
  if (secondRun && op == "shutdownos") return worker_->post([this] { env_.power.shutdownCommand(); });
  if (secondRun && op == "standby") return worker_->post([this] { env_.power.sleepCommand(); });
  if (secondRun && op == "restartmediabrowser") {
    LOG_INFO("the player ends to be started again by its service manager");
    if (env_.restartPlayer) env_.restartPlayer();
    return;
  }
  using namespace std::chrono_literals;
  auto notAvailable = [&] { handler.updateTaskStatus(task, "Task is not available on this player yet", kTaskFailed); };
  // The lambda is called on the spot. It answers a reference into the task, or to the static empty
  // string for other task types; the static is needed because a reference to a local string would
  // dangle.
  const auto& url = [&]() -> const std::string& {
    static const std::string none;
    if (const auto* fetching = dynamic_cast<const UpdateProxyTask*>(&task)) return fetching->definition.url;
    if (const auto* fetching = dynamic_cast<const VPNConfigTask*>(&task)) return fetching->definition.url;
    if (const auto* fetching = dynamic_cast<const UpdateRFIDSettingsTask*>(&task)) return fetching->definition.url;
    if (const auto* fetching = dynamic_cast<const UpdateDisplaysTask*>(&task)) return fetching->definition.url;
    return none;
  }();
  // Turns a member function into the callback that fetchSigned expects. It holds this, so it must
  // run only while the control exists.
  auto bind = [this](auto member) {
    return [this, member](const Task& t, const RequestOutcome& a, HBTaskHandler::StatusReporter& r) {
      (this->*member)(t, a, r);
    };
  };
  // Where the player's traffic goes, and what root's VPN runs, comes from a trusted place only.
  if ((op == "updateproxy" || op == "vpnconfig") && env_.requester && !isTrustedConfigurationUrl(url)) {
    LOG_ERROR("{}: {} is neither https nor loopback, not fetched", op, url);
    handler.updateTaskStatus(
        task,
        op == "updateproxy" ? "Failed to update proxy settings" : "Error updating VPN config: could not read data",
        kTaskFailed);
    return;
  }
  if (op == "updateproxy" && env_.requester && env_.proxy)
    return fetchSigned(task, handler, url, 15s, bind(&LinuxMachineControl::updateProxy));
  if (op == "updaterfidsettings" && env_.requester && env_.reconfigureRfidReader)
    return fetchSigned(task, handler, url, 15s, bind(&LinuxMachineControl::updateRfidSettings));
  if (op == "updatedisplays" && env_.requester && env_.displays)
    return fetchSigned(task, handler, url, 15s, bind(&LinuxMachineControl::updateDisplays));
  if (op == "vpnconfig" && env_.requester)
    return fetchSigned(task, handler, url, 120s, bind(&LinuxMachineControl::vpnConfig));
  if ((op == "enablevpn" || op == "disablevpn") && env_.vpn) return vpnStartOrStop(op, task, handler);
  if (op == "updateplayer" && env_.releases && env_.publisherKey) {
    // The second run gets no reporter and so sends no status from here; the first run reports the
    // task open before the work is queued.
    if (secondRun) return worker_->post([this, record] { switchToUpdatedPlayer(*record); });
    handler.updateTaskStatus(task, "started Handling Task...", kTaskOpen);
    return worker_->post([this, record, reporter] { updatePlayer(*record, *reporter); });
  }
  notAvailable();
}

void LinuxMachineControl::fetchSigned(const Task& task, HBTaskHandler& handler, const std::string& url,
                                      std::chrono::seconds timeout, Answered answered) {
  // The payload is serialized once and sent as a string inside the body, such as
  // "{\"uuid\":\"a1\"}", so that the receiver sees exactly the bytes that were signed. Nested as
  // an object it could be written out differently and the signature would no longer match.
  const std::string payload = nlohmann::json{{"uuid", task.uuid}}.dump();
  const auto signature = env_.requester->signatureFor(payload);
  if (!signature) {
    LOG_ERROR("failed to get required params");
    return;
  }
  const nlohmann::json body = {
      {"login", env_.requester->serialNumber()}, {"payload", payload}, {"signature", *signature}};
  handler.updateTaskStatus(task, "Started handling task...", kTaskOpen);
  std::shared_ptr<Task> record = task.clone();
  auto reporter = handler.statusReporter();
  // The request holds the worker only weakly. When the answer comes after the control and its
  // worker are gone, lock() gives null and the answer is dropped, so the callback does not reach a
  // destroyed control.
  std::weak_ptr<SerialExecutor> worker = worker_;
  env_.requester->postJson(url, body, timeout, [worker, record, reporter, answered](RequestOutcome outcome) {
    if (auto running = worker.lock())
      running->post(
          [record, reporter, answered, outcome = std::move(outcome)] { answered(*record, outcome, *reporter); });
  });
}

void LinuxMachineControl::vpnStartOrStop(const std::string& op, const Task& task, HBTaskHandler& handler) {
  std::shared_ptr<Task> record = task.clone();
  auto reporter = handler.statusReporter();
  // The VPN helper blocks its thread while the script and systemd run, hence the worker. Any
  // standard exception from it becomes the failed status, with its text after the prefix for the
  // operation.
  worker_->post([this, op, record, reporter] {
    try {
      if (op == "enablevpn") {
        // A VPN the heartbeat started for a while stays up now.
        if (env_.cancelPendingVpnStop) env_.cancelPendingVpnStop();
        env_.vpn->startVpn();
        reporter->reportTaskStatus(*record, "VPN started!", kTaskDone);
      } else {
        env_.vpn->stopVpn();
        // stopVpn also returns normally when the player had not started the VPN, so this status
        // does not prove that a unit was stopped.
        reporter->reportTaskStatus(*record, "VPN stopped.", kTaskDone);
      }
    } catch (const std::exception& error) {
      reporter->reportTaskStatus(
          *record, std::string(op == "enablevpn" ? "Could not start VPN: " : "Could not stop VPN: ") + error.what(),
          kTaskFailed);
    }
  });
}

void LinuxMachineControl::changeTimezone(const Task& task, HBTaskHandler::StatusReporter& handler) {
  // The cast is unchecked: it relies on the operation name and the record's type belonging
  // together.
  const auto& zone = static_cast<const ChangeTimezoneTask&>(task).definition.timezone;
  auto fail = [&](const std::string& error) {
    LOG_ERROR("Error trying to change timezone: {}", error);
    handler.reportTaskStatus(task, "Error while trying to change timezone: " + error, kTaskFailed);
  };
  // A value that cannot go to the system is refused before a password is asked for.
  if (auto refused = refuseTimeZone(zone)) return fail(*refused);
  try {
    const std::string password = env_.getPassword(task);
    env_.system.setTimezone(zone, password);
  } catch (const std::exception& error) {
    return fail(error.what());
  }
  // The schedule's times are local times: they are put in force again in the new zone.
  if (auto error = env_.schedules.applyForTask()) return fail(*error);
  handler.reportTaskStatus(task, "Changed timezone.", kTaskDone);
}

void LinuxMachineControl::changeDeviceName(const Task& task, HBTaskHandler::StatusReporter& handler) {
  const auto& name = static_cast<const ChangeDeviceNameTask&>(task).definition.devicename;
  auto fail = [&](const std::string& error) {
    handler.reportTaskStatus(task, "Error while trying to change devicename: " + error, kTaskFailed);
  };
  if (auto refused = refuseComputerName(name)) return fail(*refused);
  try {
    const std::string password = env_.getPassword(task);
    env_.system.setComputerName(name, password);
  } catch (const std::exception& error) {
    return fail(error.what());
  }
  // Only after the system has taken the name, since peers would otherwise be told of a change that
  // did not happen.
  if (env_.computerNameChanged) env_.computerNameChanged();
  handler.reportTaskStatus(task, "Changed Devicename.", kTaskDone);
}

void LinuxMachineControl::setNtp(const Task& task, HBTaskHandler::StatusReporter& handler) {
  const auto& server = static_cast<const SetNTPTask&>(task).definition.ntpServer;
  if (auto refused = refuseNtpServer(server)) {
    handler.reportTaskStatus(task, "Error trying to set NTP server: " + *refused, kTaskFailed);
    return;
  }
  // Declared outside the try blocks because two privileged steps use it; the separate blocks give
  // each step its own failure text.
  std::string password;
  try {
    password = env_.getPassword(task);
  } catch (const std::exception&) {
    handler.reportTaskStatus(task, "Error trying to start task", kTaskFailed);
    return;
  }
  try {
    env_.system.setNtpServer(server, password);
  } catch (const std::exception& error) {
    handler.reportTaskStatus(task, std::string("Error trying to set NTP server: ") + error.what(), kTaskFailed);
    return;
  }
  // The server is set before network time is switched on. When this second step fails, the task
  // fails but the new server stays set.
  try {
    env_.system.enableNetworkTime(password);
  } catch (const std::exception& error) {
    handler.reportTaskStatus(task, std::string("Error trying to enable network time: ") + error.what(), kTaskFailed);
    return;
  }
  handler.reportTaskStatus(task, "NTP server changed", kTaskDone);
}

void LinuxMachineControl::clientWake(const Task& task, HBTaskHandler& handler) {
  if (!settings::isCommandProxy.get()) {
    handler.updateTaskStatus(task, "Player is not configured as WOL Proxy", kTaskFailed);
    return;
  }
  std::string woken;
  // One bad client does not stop the others: an entry without address or MAC is skipped silently,
  // and a packet that cannot be sent is logged and skipped.
  for (const auto& client : static_cast<const ClientWakeTask&>(task).definition.clients) {
    if (!client.ip || client.ip->empty() || !client.mac || client.mac->empty()) continue;
    if (auto error = Awake::sendMagicPacket({*client.mac, *client.ip, 9})) {
      LOG_WARNING("no wake packet for {}: {}", *client.mac, error->reason);
      continue;
    }
    // The separator goes in only before a second or later entry. With three clients of which the
    // middle one fails, the status ends in ["mac1", "mac3"].
    if (!woken.empty()) woken += ", ";
    woken += "\"" + *client.mac + "\"";
  }
  // Done is reported even when no packet went out; the list is then []. It names the packets sent,
  // not the players that woke.
  handler.updateTaskStatus(task, "Send wake to Players: [" + woken + "]", kTaskDone);
}

// Failures come back as text and standard exceptions are turned into it, so the caller has one way
// to learn the outcome.
std::optional<std::string> runUpdateSudoersScript(const std::optional<std::filesystem::path>& script,
                                                  const std::string& password) {
  if (!script)
    return std::string(
        CommandError(CommandError::Kind::noUpdateSuduoersScript, "No update sudoers script found").what());
  // Root runs it: a script that the player's own user (or anybody but root) could change would
  // hand that user root.
  struct stat info {};
  // stat follows a symbolic link, so owner and mode are those of the file the shell will read.
  // Mode 0755 passes; 0775 is refused, as its group write bit (020) is in the mask 022.
  if (stat(script->c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != 0 ||
      (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return std::string("the update sudoers script is not owned by root alone, not run");
  try {
    // Read by the shell: the installed file needs no execute bit.
    HBProcessHelper::executePrivileged(password, "/bin/sh", {script->string()});
  } catch (const std::exception& error) {
    return std::string(error.what());
  }
  return std::nullopt;
}

}  // namespace oblanto
