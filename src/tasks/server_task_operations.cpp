/*
 * Carries out the server's tasks by calling player hooks, writing settings or passing work to the
 * machine control, and reports progress and results through the task handler. Work done inside
 * visit() answers with updateTaskStatus(), while background jobs and the play-log upload's
 * callback hold a clone of the task and answer with reportTaskStatus(). The machine tasks go
 * through machine(), except the power tasks, which act only when visited with a status other than
 * open. Several operations fall back to visitTask() when the hook or the machine control they
 * depend on is missing.
 */
#include "tasks/server_task_operations.h"

#include <limits>

#include "base/file_text.h"
#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "tasks/hb_task_handler.h"
#include "tasks/model/task_records.h"

namespace oblanto {
namespace {

using nlohmann::json;
using PlayBy = PlayerTaskHooks::PlayBy;

constexpr const char* kStartedLower = "started handling task...";
constexpr const char* kStarted = "Started handling task...";

// The archive the player has just made.
std::optional<std::string> readFile(const std::filesystem::path& path) {
  return readFileText(path, std::numeric_limits<std::uintmax_t>::max());
}

}  // namespace

void ServerTaskOperations::later(std::function<void()> job) { handler().post(std::move(job)); }

void ServerTaskOperations::runAndReport(const Task& task, const char* startMessage, BackgroundJob job) {
  if (startMessage != nullptr) handler().updateTaskStatus(task, startMessage, kTaskOpen);
  // The job can still be waiting or running when this call returns, so it owns a clone instead of
  // referring to the caller's task.
  std::shared_ptr<Task> record = task.clone();
  HBTaskHandler* h = &handler();
  const PlayerTaskHooks& hooks = this->hooks();
  // Capturing `hooks` by reference binds to the hooks object held by the base class, not to the
  // local name, so it stays valid after this function returns. background_ belongs to the derived
  // class and is therefore destroyed before those hooks.
  background([h, record, &hooks, job = std::move(job)] {
    TaskOutcome outcome = job(hooks);
    h->reportTaskStatus(*record, std::move(outcome.message), outcome.taskdone);
  });
}

// ---- monitoring ---------------------------------------------------------------------------

void ServerTaskOperations::visit(const ActivateMonitoringTask& task) {
  if (!hooks().addMonitoringSession) return visitTask(task);
  const auto& d = task.definition;
  hooks().addMonitoringSession(task.taskid, d.until, d.screenshots, d.frequency);
  handler().updateTaskStatus(task, "Activated monitoring", kTaskDone);
}

void ServerTaskOperations::visit(const DeactivateMonitoringTask& task) {
  if (!hooks().removeMonitoringSessions) return visitTask(task);
  // Sessions are removed by `belongsTo`, not by this task's own taskid. Activation registers a
  // session under the taskid of the activating task.
  hooks().removeMonitoringSessions(task.definition.belongsTo);
  handler().updateTaskStatus(task, "Deactivated monitoring", kTaskDone);
}

void ServerTaskOperations::visit(const ScreenshotTask& task) {
  if (!hooks().screenshotWithNextHeartbeat) return visitTask(task);
  hooks().screenshotWithNextHeartbeat();
  handler().updateTaskStatus(task, "handled Screenshot", kTaskDone);
}

// ---- playback -----------------------------------------------------------------------------

void ServerTaskOperations::play(const Task& task, PlayBy by, const std::string& key) {
  // There is no start message here because visit(const PlayTask&) has already reported the task as
  // open. `by` and `key` are copied, since the job may outlive the caller's strings.
  runAndReport(task, nullptr, [by, key](const PlayerTaskHooks& hooks) -> TaskOutcome {
    // Only a start by taskid touches the trigger. It is set before playback begins and put back to
    // "NONE" if the start fails, so a failed task does not leave "CLOUD_PLAY" behind.
    if (by == PlayBy::taskid && hooks.setTrigger) hooks.setTrigger("CLOUD_PLAY");
    // A missing play hook counts as a failed start, so the task ends as failed instead of staying
    // open.
    const bool played = hooks.play && hooks.play(by, key);
    if (by == PlayBy::taskid) {
      if (played) settings::lastPlayed.set(key);
      else if (hooks.setTrigger) hooks.setTrigger("NONE");
    }
    const char* what = "";
    switch (by) {
      case PlayBy::taskid: what = ""; break;
      case PlayBy::id: what = " with id"; break;
      case PlayBy::name: what = " with name"; break;
      case PlayBy::rfid: what = " with rfid"; break;
    }
    // For key 42, a start by taskid reports "started playlist: 42" and a start by rfid reports
    // "started playlist with rfid: 42".
    if (played) return {std::string("started playlist") + what + ": " + key, kTaskDone};
    return {std::string("Failed to start playlist") + what + ": " + key, kTaskFailed};
  });
}

void ServerTaskOperations::visit(const PlayTask& task) {
  handler().updateTaskStatus(task, kStartedLower, kTaskOpen);
  // The first key present wins, in the order taskid, id, rfid, name. A taskid is used even when
  // the task also carries a definition.
  if (task.taskid) return play(task, PlayBy::taskid, *task.taskid);
  if (!task.definition) {
    handler().updateTaskStatus(task, "Failed to start playlist, taskid or definition missing", kTaskFailed);
    return;
  }
  const auto& d = *task.definition;
  if (d.id) return play(task, PlayBy::id, *d.id);
  if (d.rfid) return play(task, PlayBy::rfid, *d.rfid);
  if (d.name) return play(task, PlayBy::name, *d.name);
  handler().updateTaskStatus(task, "Failed to start playlist, invalid definition", kTaskFailed);
}

void ServerTaskOperations::visit(const StopTask& task) {
  runAndReport(task, kStartedLower, [](const PlayerTaskHooks& hooks) -> TaskOutcome {
    if (hooks.setTrigger) hooks.setTrigger("CLOUD_STOP");
    if (hooks.stopPlayback) hooks.stopPlayback();
    return {"stopped playback", kTaskDone};
  });
}

void ServerTaskOperations::visit(const ShowSystemInfoTask& task) {
  runAndReport(task, kStartedLower, [](const PlayerTaskHooks& hooks) -> TaskOutcome {
    if (hooks.setInfobarVisible) hooks.setInfobarVisible(true);
    settings::infobar.set(true);
    return {"Activated infobar", kTaskDone};
  });
}

void ServerTaskOperations::visit(const SystemInfoOffTask& task) {
  runAndReport(task, kStartedLower, [](const PlayerTaskHooks& hooks) -> TaskOutcome {
    if (hooks.setInfobarVisible) hooks.setInfobarVisible(false);
    settings::infobar.set(false);
    // The server knows this answer, for both directions.
    return {"Activated infobar", kTaskDone};
  });
}

void ServerTaskOperations::visit(const ActivateSchedulerTask& task) {
  const PlayerTaskHooks& hooks = this->hooks();
  // This is checked before anything is queued. A player without content ends the task as done, not
  // failed, and a missing hasContent hook is treated the same way.
  if (!hooks.hasContent || !hooks.hasContent()) {
    handler().updateTaskStatus(task, "Player has no Content", kTaskDone);
    return;
  }
  runAndReport(task, nullptr, [](const PlayerTaskHooks& hooks) -> TaskOutcome {
    if (hooks.activateScheduler) hooks.activateScheduler();
    return {"Activated scheduler", kTaskDone};
  });
}

void ServerTaskOperations::visit(const InputEventTask& task) {
  // This tests whether the coordinates are present, not their values, so x = 0 and y = 0 is a
  // valid position. It comes before the hook check, so an incomplete task fails with this message
  // even where input events are not supported.
  if (!task.definition.x || !task.definition.y) {
    handler().updateTaskStatus(task, "missing position parameters", kTaskFailed);
    return;
  }
  if (!hooks().inputEvent) return visitTask(task);
  hooks().inputEvent(*task.definition.x, *task.definition.y);
  handler().updateTaskStatus(task, "event has been handled", kTaskDone);
}

// ---- content and server -------------------------------------------------------------------

void ServerTaskOperations::visit(const SetPlayerIDsTask& task) {
  // Replaced whole by the identifiers as they came: an empty object or a list of any elements is
  // one of the server's values.
  settings::playerData.set(freeFormObjectAsRead(task.definition));
  // The hook runs after the setting is stored, so anything it reads from playerData is already the
  // new value.
  if (hooks().updateMustacheData) hooks().updateMustacheData();
  handler().updateTaskStatus(task, "advertising Id has been set", kTaskDone);
}

void ServerTaskOperations::visit(const SetSturnTunurlsTask& task) {
  const auto& d = task.definition;
  // The URLs are replaced on each run, whereas a user name or credential the task leaves out keeps
  // its stored value.
  settings::stun_turn_urls.set(d.stunTurnUrls);
  if (d.stunTurnUsername) settings::stun_turn_username.set(*d.stunTurnUsername);
  if (d.stunTurnCredential) settings::stun_turn_password.set(*d.stunTurnCredential);
  handler().updateTaskStatus(task, "Updated WebRTC settings", kTaskDone);
}

void ServerTaskOperations::visit(const UploadPlaylogTask& task) {
  handler().updateTaskStatus(task, "creating playlog...", kTaskOpen);
  if (!hooks().zipPlayLogs) {
    handler().updateTaskStatus(task, "Could not upload playlogs: play logs are not available", kTaskFailed);
    return;
  }
  const auto zipped = hooks().zipPlayLogs();
  // The hook answers with either a string, which is an error text, or the path of the finished
  // archive.
  if (const auto* error = std::get_if<std::string>(&zipped)) {
    handler().updateTaskStatus(task, "Could not upload playlogs: " + *error, kTaskFailed);
    return;
  }
  const auto bytes = readFile(std::get<std::filesystem::path>(zipped));
  if (!bytes) {
    handler().updateTaskStatus(task, "Could not upload playlogs: the archive could not be read", kTaskFailed);
    return;
  }
  // The payload is serialised once and the same string is both signed and sent, because a
  // signature only matches the exact bytes it was made for. An archive of 2048 bytes gives
  // {"size":2048}, which is why the archive is read before the request is built.
  const std::string payload = json{{"size", bytes->size()}}.dump();
  const auto signature = requester_.signatureFor(payload);
  if (!signature) {
    handler().updateTaskStatus(task, "Could not get payload json data", kTaskFailed);
    return;
  }
  const json fields = {{"login", requester_.serialNumber()}, {"payload", payload}, {"signature", *signature}};
  handler().updateTaskStatus(task, "Uploading playlog...", kTaskOpen);
  // The answer arrives after this visit has returned, so the callback keeps its own clone of the
  // task.
  std::shared_ptr<Task> record = task.clone();
  HBTaskHandler* h = &handler();
  requester_.postMultipart(task.definition.url, fields, {"playlog", "playlog.zip", "application/zip", *bytes},
                           [h, record](RequestOutcome outcome) {
                             // Proof of play counts as delivered only when the server took it.
                             if (outcome.error) {
                               h->reportTaskStatus(*record, "Could not upload playlogs: " + *outcome.error, kTaskFailed);
                             } else if (outcome.status && *outcome.status >= 200 && *outcome.status < 300) {
                               h->reportTaskStatus(*record, "Playlogs have been uploaded.", kTaskDone);
                             } else {
                               // An answer outside 200 to 299 ends here, so 204 counts as
                               // delivered and 302 does not. If there is no status at all, the
                               // message shows 0.
                               h->reportTaskStatus(
                                   *record,
                                   "Could not upload playlogs: the server answered with status " +
                                       std::to_string(outcome.status.value_or(0)),
                                   kTaskFailed);
                             }
                           });
}

void ServerTaskOperations::visit(const SetHeartbeatURLTask& task) {
  const PlayerTaskHooks& hooks = this->hooks();
  // Both hooks are required up front, so a server is never tested that could not be switched to
  // afterwards.
  if (!hooks.testNewServer || !hooks.switchServer) return visitTask(task);
  handler().updateTaskStatus(task, kStartedLower, kTaskOpen);
  std::shared_ptr<Task> record = task.clone();
  HBTaskHandler* h = &handler();
  const std::string url = task.definition.heartbeatUrl;
  background([h, record, url, &hooks] {
    // Only `moved` goes on to the code below; the other results return before the switch, so the
    // player stays with its present server. `noHeartbeatBody` sends no further report and leaves
    // the task at the open status sent above.
    switch (hooks.testNewServer(url)) {
      case ServerMove::noHeartbeatBody: return;
      case ServerMove::notReachable:
        h->reportTaskStatus(*record, "heartbeat was not successfull", kTaskFailed);
        return;
      case ServerMove::noPublicKey:
        h->reportTaskStatus(*record, "could not receive public key from new cloud", kTaskFailed);
        return;
      case ServerMove::moved: break;
    }
    h->reportTaskStatus(*record, "Updated heartbeat url", kTaskDone);
    // The old server hears of the move (and of every state it has not seen) before the switch.
    if (hooks.sendHeartbeatAndWait) hooks.sendHeartbeatAndWait();
    hooks.switchServer(url);
  });
}

// ---- machine tasks ------------------------------------------------------------------------

void ServerTaskOperations::machine(const char* op, const Task& task, const char* startMessage) {
  // Without a start message the machine control is called directly within this visit, and its last
  // argument is true when the task arrives with a status other than open. With one, the task is
  // reported as open first and the call is queued behind the current task list, with false as the
  // last argument.
  if (machine_ == nullptr) return visitTask(task);
  if (startMessage == nullptr) {
    machine_->handle(op, task, handler(), task.taskdone != kTaskOpen);
    return;
  }
  handler().updateTaskStatus(task, startMessage, kTaskOpen);
  std::shared_ptr<Task> record = task.clone();
  MachineControl* machine = machine_;
  HBTaskHandler* h = &handler();
  // `op` is captured as a bare pointer and read after this function has returned, so callers must
  // pass a string literal or other text that lives as long.
  later([machine, op, record, h] { machine->handle(op, *record, *h, false); });
}

void ServerTaskOperations::visit(const ChangeTimezoneTask& task) {
  // A time zone that already matches is answered without involving the machine control. With no
  // machine control the check is skipped and machine() falls back to visitTask().
  if (machine_ != nullptr && machine_->currentTimeZone() == task.definition.timezone) {
    handler().updateTaskStatus(task, "The requested timezone is already configured.", kTaskDone);
    return;
  }
  machine("changetimezone", task, kStarted);
}
void ServerTaskOperations::visit(const ChangeDeviceNameTask& task) { machine("changedevicename", task, kStarted); }
void ServerTaskOperations::visit(const SetNTPTask& task) { machine("setntp", task, kStarted); }
// This task and the seven below pass no start message, so machine() sends no status of its own
// before handing them over.
void ServerTaskOperations::visit(const ClientWakeTask& task) { machine("clientwake", task); }
void ServerTaskOperations::visit(const UpdatePlayerTask& task) { machine("updateplayer", task); }
void ServerTaskOperations::visit(const UpdateProxyTask& task) { machine("updateproxy", task); }
void ServerTaskOperations::visit(const UpdateDisplaysTask& task) { machine("updatedisplays", task); }
void ServerTaskOperations::visit(const VPNConfigTask& task) { machine("vpnconfig", task); }
void ServerTaskOperations::visit(const UpdateRFIDSettingsTask& task) { machine("updaterfidsettings", task); }
void ServerTaskOperations::visit(const EnableVPNTask& task) { machine("enablevpn", task); }
void ServerTaskOperations::visit(const DisableVPNTask& task) { machine("disablevpn", task); }

namespace {
// The special tasks announce themselves on the first run and act on the second.
const char* announcement(const std::string& op) {
  if (op == "reboot") return "Player will reboot";
  if (op == "restartmediabrowser") return "oblanto will restart";
  if (op == "shutdownos") return "Player will shut down";
  if (op == "standby") return "Activated standby";
  return "";
}
}  // namespace

void ServerTaskOperations::visit(const RebootTask& task) {
  if (machine_ == nullptr) return visitTask(task);
  // An open task is only marked as done here, while the player is still running and able to report
  // it. The reboot itself needs another visit with the status no longer open; the three power
  // tasks below follow the same two steps.
  if (task.taskdone == kTaskOpen) {
    handler().updateTaskStatus(task, announcement("reboot"), kTaskDone);
    return;
  }
  machine_->handle("reboot", task, handler(), true);
}

void ServerTaskOperations::visit(const RestartMediaBrowserTask& task) {
  if (machine_ == nullptr) return visitTask(task);
  if (task.taskdone == kTaskOpen) return handler().updateTaskStatus(task, announcement("restartmediabrowser"), kTaskDone);
  machine_->handle("restartmediabrowser", task, handler(), true);
}

void ServerTaskOperations::visit(const ShutdownOSTask& task) {
  if (machine_ == nullptr) return visitTask(task);
  if (task.taskdone == kTaskOpen) return handler().updateTaskStatus(task, announcement("shutdownos"), kTaskDone);
  machine_->handle("shutdownos", task, handler(), true);
}

void ServerTaskOperations::visit(const StandbyTask& task) {
  if (machine_ == nullptr) return visitTask(task);
  if (task.taskdone == kTaskOpen) return handler().updateTaskStatus(task, announcement("standby"), kTaskDone);
  machine_->handle("standby", task, handler(), true);
}

void ServerTaskOperations::visit(const WakeupTask& task) {
  if (task.taskdone != kTaskOpen) {
    // A wake-up the server already lists as finished must not restart the computer again.
    handler().updateTaskStatus(task, "Task was already finished, not run again", task.taskdone);
    return;
  }
  const auto proxy = settings::hasCommandProxy.get();
  // A restart is needed only if the task names a `via` and a command proxy is configured.
  // Otherwise the task is done at once, even on a player without a machine control, because that
  // check comes later.
  if (task.definition.via.empty() || !proxy || proxy->empty()) {
    handler().updateTaskStatus(task, "Already awake", kTaskDone);
    return;
  }
  if (machine_ == nullptr) return visitTask(task);
  // The restart runs as a reboot task under the wake-up's uuid, after the server has seen it.
  RebootTask reboot;
  reboot.uuid = task.uuid;
  reboot.date = task.date;
  // This is the same announcement an open reboot task makes on its first visit. It is filed for
  // `reboot` and not for `task`, so a later visit of that record finds it done and goes on to the
  // machine control.
  handler().updateTaskStatus(reboot, announcement("reboot"), kTaskDone);
}

}  // namespace oblanto
