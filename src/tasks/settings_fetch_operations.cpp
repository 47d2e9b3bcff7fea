/*
 * Updates player settings from answers fetched at the URL each task names. Every visit goes
 * through fetch(), which signs the task's uuid, posts the request and brings the answer back to
 * the handler's queue before applying it. fetchRecord() builds on it for answers that decode into
 * a record and sends the final status itself. The metadata and on/off schedule tasks use fetch()
 * directly and report each kind of failure separately. The callbacks refer to this object's hooks,
 * so the object must outlive its pending requests.
 */
#include "tasks/settings_fetch_operations.h"

#include <algorithm>

#include "base/atomic_file.h"
#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "base/text.h"
#include "tasks/hb_task_handler.h"
#include "tasks/model/settings_answer_records.h"
#include "tasks/model/task_json_reader.h"
#include "tasks/model/task_records.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kStarted = "Started handling task...";
constexpr const char* kParamsError = "failed to get required params";

bool writeSettingsFile(const std::filesystem::path& file, const std::string& bytes) {
  std::error_code ec;
  // The error code overload keeps a failure from throwing. The code is not examined, because a
  // folder that could not be created makes the write below fail, and that is logged.
  std::filesystem::create_directories(file.parent_path(), ec);
  if (const auto failure = writeFileAtomically(file, bytes)) {
    LOG_ERROR("could not write {}: {}", file.string(), failure->reason);
    return false;
  }
  return true;
}

}  // namespace

void SettingsFetchOperations::fetch(const Task& task, const std::string& url, const char* startMessage,
                                    const char* paramsError, Apply apply) {
  // The payload travels as a string inside the body, not as a nested object, so the bytes that
  // were signed are the bytes that are sent.
  const std::string payload = json{{"uuid", task.uuid}}.dump();
  const auto signature = requester_.signatureFor(payload);
  // Without a signature nothing is sent, `apply` never runs and the task's status is not touched;
  // `paramsError` goes to the log only.
  if (!signature) {
    LOG_ERROR("{}", paramsError);
    return;
  }
  const json body = {{"login", requester_.serialNumber()}, {"payload", payload}, {"signature", *signature}};
  handler().updateTaskStatus(task, startMessage, kTaskOpen);
  HBTaskHandler* handlerPtr = &handler();
  requester_.postJson(url, body, 15s, [handlerPtr, apply = std::move(apply)](RequestOutcome outcome) {
    // The answer is not applied inside the requester's callback but posted to the handler, so
    // settings, hooks and status updates run in turn with its other jobs.
    handlerPtr->post([apply, outcome = std::move(outcome)] { apply(outcome); });
  });
}

// `apply` returns the success message, or nullptr to have the task reported as failed with
// `failure`. Both texts are kept as bare pointers until the answer has been handled, so they must
// be string literals or live as long.
template <class Record>
void SettingsFetchOperations::fetchRecord(const Task& task, const std::string& url, const char* startMessage,
                                          const char* failure, std::function<const char*(const Record&)> apply) {
  std::shared_ptr<Task> record = task.clone();
  HBTaskHandler* handlerPtr = &handler();
  fetch(task, url, startMessage, kParamsError, [=](const RequestOutcome& outcome) {
    const char* done = nullptr;
    // A missing status compares unequal to 200, so an answer without one takes the failure path
    // too.
    if (!outcome.error && outcome.status == 200) {
      // With exceptions switched off, malformed text yields a discarded JSON value instead of
      // throwing. Rejecting unsuitable content is left to decode(), and its TaskDecodingError
      // becomes the common failure message.
      const json body = json::parse(outcome.body, nullptr, false);
      try {
        done = apply(Record::decode(body));
      } catch (const TaskDecodingError&) {
        done = nullptr;
      }
    }
    if (done != nullptr) handlerPtr->updateTaskStatus(*record, done, kTaskDone);
    else handlerPtr->updateTaskStatus(*record, failure, kTaskFailed);
  });
}

void SettingsFetchOperations::visit(const UpdateCustomMetaTask& task) {
  std::shared_ptr<Task> record = task.clone();
  const std::string type = task.definition.type;
  HBTaskHandler* handlerPtr = &handler();
  const PlayerTaskHooks& h = hooks();
  fetch(task, task.definition.url, kStarted, kParamsError, [=, &h](const RequestOutcome& outcome) {
    if (outcome.error) {
      handlerPtr->updateTaskStatus(*record, "Failed to update metadata with error " + *outcome.error, kTaskFailed);
      return;
    }
    if (outcome.status != 200) {
      handlerPtr->updateTaskStatus(
          *record, "Failed to update metadata with statuscode " + std::to_string(outcome.status.value_or(0)),
          kTaskFailed);
      return;
    }
    const auto flattened = flattenCustomMetadata(json::parse(outcome.body, nullptr, false));
    if (!flattened) {
      // A 200 answer that is no JSON object would otherwise leave the task open for ever.
      handlerPtr->updateTaskStatus(*record, "Failed to update metadata: the answer is not a JSON object", kTaskFailed);
      return;
    }
    // The type is checked only after the answer has been fetched and flattened, so a failed
    // request is reported as such even for an unknown type. No setting has been changed by this
    // point.
    if (type != "player") {
      handlerPtr->updateTaskStatus(*record, "unknown type " + type, kTaskFailed);
      return;
    }
    settings::playerMetaData.set(*flattened);
    // The hook follows the set, so template data built from playerMetaData sees the new values.
    if (h.updateMustacheData) h.updateMustacheData();
    handlerPtr->updateTaskStatus(*record, "Updated metadata", kTaskDone);
  });
}

void SettingsFetchOperations::visit(const UpdateAudioSettingsTask& task) {
  const PlayerTaskHooks& h = hooks();
  fetchRecord<VolumeConfiguration>(task, task.definition.url, kStarted, "Failed to request audio settings",
                                   [&h](const VolumeConfiguration& answer) {
                                     // The answer holds percentages and the hooks take fractions,
                                     // so 55 becomes 0.55. The float divisor matters, as an
                                     // integer division would turn 55 into 0. Nothing is clamped
                                     // here.
                                     if (h.setPlayerVolume) h.setPlayerVolume(answer.mainvolume / 100.0f, 0s);
                                     if (h.setSystemVolume) h.setSystemVolume(answer.hardwarevolume / 100.0f, true);
                                     return "Updated audio settings";
                                   });
}

void SettingsFetchOperations::visit(const UpdatePlayerWindowTask& task) {
  const PlayerTaskHooks& h = hooks();
  fetchRecord<PlayerWindowSettings>(
      task, task.definition.url, kStarted, "Failed to request window settings", [&h](const PlayerWindowSettings& answer) {
        // Missing text and text that is not a number both give an empty result, and each setting
        // below treats that in its own way.
        auto number = [](const std::optional<std::string>& text) {
          return text ? numberFromText(*text) : std::nullopt;
        };
        // An unusable rotation keeps the stored one.
        if (auto rotation = number(answer.rotation)) settings::display_0_rotation.set(*rotation);
        // The sign is dropped, so "-1920" is stored as 1920. A width or height that is missing or
        // unreadable clears the setting instead of keeping the old value.
        if (auto width = number(answer.width)) settings::display_0_width.set(std::fabs(*width));
        else settings::display_0_width.set(std::nullopt);
        if (auto height = number(answer.height)) settings::display_0_height.set(std::fabs(*height));
        else settings::display_0_height.set(std::nullopt);
        // Offsets keep their sign, and a missing or unreadable one puts the origin back to 0.
        settings::display_0_origin_x.set(number(answer.offsetx).value_or(0.0));
        settings::display_0_origin_y.set(number(answer.offsety).value_or(0.0));
        // The comparison ignores ASCII case, so "FullScreen" turns full screen on and any other
        // mode turns it off. Without a mode the stored choice stays.
        if (answer.mode) settings::display_0_isFullscreen.set(lowerAscii(*answer.mode) == "fullscreen");
        if (h.refreshPlayerWindow) h.refreshPlayerWindow();
        return "Updated window settings";
      });
}

void SettingsFetchOperations::visit(const UpdateSyncSettingsTask& task) {
  const PlayerTaskHooks& h = hooks();
  fetchRecord<SyncSettings>(task, task.definition.url, kStarted, "Failed to request sync settings",
                            [&h](const SyncSettings& answer) {
                              // These conditions test whether a field is present, not its value:
                              // an explicit false is stored, while an absent field keeps its
                              // setting. The restart comes last so that it starts with the
                              // complete set.
                              if (answer.sync) settings::sync_enabled.set(*answer.sync);
                              if (answer.isMaster) settings::sync_master.set(*answer.isMaster);
                              if (answer.identifier) settings::sync_identifier.set(*answer.identifier);
                              if (answer.advanced) settings::sync_advanced_mode.set(*answer.advanced);
                              if (answer.rateThreshold) settings::sync_rate_threshold.set(*answer.rateThreshold);
                              if (answer.worldSync) settings::sync_world.set(*answer.worldSync);
                              if (answer.actionDelay) settings::sync_action_delay.set(*answer.actionDelay);
                              if (answer.downloadFrequenz) settings::sync_download_frequency.set(*answer.downloadFrequenz);
                              if (h.restartSync) h.restartSync();
                              return "Updated sync settings";
                            });
}

void SettingsFetchOperations::visit(const UpdateFlingosettingsTask& task) {
  const PlayerTaskHooks& h = hooks();
  fetchRecord<FlingoSettings>(
      task, task.definition.url, "started handling task...", "Failed to download flingo settings",
      [&h](const FlingoSettings& answer) {
        if (answer.type) {
          settings::flingoType.set(*answer.type);
          if (h.applyFlingoRole) h.applyFlingoRole(*answer.type);
        }
        // The role is read back from the settings, not from the answer, so an answer without a
        // type is judged by the role stored earlier.
        const bool controller = settings::flingoType.get() == "controller";
        // The touchpad, its minimised state and the selection can be on only for a controller. For
        // another role, or when the field is absent, they are switched off and do not keep their
        // old value.
        settings::enableFlingoTouchpad.set(answer.touchpad && controller ? *answer.touchpad : false);
        if (answer.mini && controller) {
          if (h.setFlingoTouchpadMinimized) h.setFlingoTouchpadMinimized(*answer.mini);
          settings::flingoTouchpadMinimized.set(*answer.mini);
        } else {
          settings::flingoTouchpadMinimized.set(false);
        }
        settings::enableFlingoSelection.set(answer.selection && controller ? *answer.selection : false);
        // The size arrives as a percentage, so 25 is stored as 0.25. From here on, absent fields
        // leave their settings as they are.
        if (answer.conatinerSize) settings::flingoContainerSize.set(*answer.conatinerSize / 100.0f);
        if (answer.containerDuration) settings::flingoContainerDuration.set(*answer.containerDuration);
        if (answer.topIp) settings::flingoIPTop.set(*answer.topIp);
        if (answer.topleftIp) settings::flingoIPTopLeft.set(*answer.topleftIp);
        if (answer.toprightIp) settings::flingoIPTopRight.set(*answer.toprightIp);
        if (answer.rightIp) settings::flingoIPRight.set(*answer.rightIp);
        if (answer.leftIp) settings::flingoIPLeft.set(*answer.leftIp);
        if (answer.bottomIp) settings::flingoIPBottom.set(*answer.bottomIp);
        return "Updated flingo settings";
      });
}

void SettingsFetchOperations::visit(const UpdateTouchsettingsTask& task) {
  fetchRecord<TouchSettings>(task, task.definition.url, kStarted, "Failed to update touch settings",
                             [](const TouchSettings& answer) -> const char* {
                               // Returning nullptr before any setting is written makes
                               // fetchRecord() report the task as failed. The lambda needs its
                               // explicit return type because nullptr and a string literal would
                               // not deduce to the same one.
                               if (!answer.enable) return nullptr;
                               // A stored timeout of 0 stands for off: enabled with 30 seconds
                               // stores 30, while disabled, or enabled without a positive number
                               // of seconds, stores 0.
                               const bool timeout = *answer.enable && answer.seconds && *answer.seconds > 0;
                               settings::touchTimeout.set(timeout ? *answer.seconds : 0.0f);
                               settings::cursor.set(answer.cursors.value_or("none"));
                               return "Touch settings changed successfully";
                             });
}

void SettingsFetchOperations::visit(const UpdateOnOffSchedulesTask& task) {
  // A schedule that nothing applies is no success: without the power schedules, say so.
  if (!hooks().updateSudoersAndSchedules) return visitTask(task);
  std::shared_ptr<Task> record = task.clone();
  HBTaskHandler* handlerPtr = &handler();
  const PlayerTaskHooks& h = hooks();
  const auto file = settingsFolder_ / "onOffSchedules.json";
  // With an empty folder, `file` would be a bare relative name and land in the working directory.
  // The flag is kept so that the callback refuses to write in that case.
  const bool noFolder = settingsFolder_.empty();
  fetch(task, task.definition.url, kStarted, "failed to get required params for on off schedules",
        [=, this, &h](const RequestOutcome& outcome) {
          if (outcome.error) {
            handlerPtr->updateTaskStatus(*record, "Failed to update OnOff schedule: " + *outcome.error, kTaskFailed);
            return;
          }
          if (outcome.status != 200 || noFolder) {
            handlerPtr->updateTaskStatus(*record, "Failed to update OnOff schedule: invalid response", kTaskFailed);
            return;
          }
          // The answer is stored exactly as received. The file must be written before the job
          // below is queued, so that the hook finds the new schedule in place.
          if (!writeSettingsFile(file, outcome.body)) {
            handlerPtr->updateTaskStatus(*record, "Failed to write to on off schedules file", kTaskFailed);
            return;
          }
          // Applying the schedule runs on a separate queue, so the handler is not held up by it.
          // The job therefore answers through the status reporter, not through updateTaskStatus().
          machineWork_.post([record, &h, reporter = handlerPtr->statusReporter()] {
            // A value returned by the hook is an error text; an empty result means the schedule
            // was applied.
            if (auto error = h.updateSudoersAndSchedules(*record)) {
              reporter->reportTaskStatus(*record, "Failed to update OnOff schedule: " + *error, kTaskFailed);
              return;
            }
            reporter->reportTaskStatus(*record, "OnOff schedule changed successfully", kTaskDone);
          });
        });
}

}  // namespace oblanto
