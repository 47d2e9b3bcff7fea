/*
 * Turns a JSON task array into a list of typed records. decodeTaskList hands each object to
 * decodeTask, which gets the type from taskTypeOf, picks the matching static decode through
 * decoderFor and runs it on the object. When that throws, the same object is read again as an
 * ErrorTask carrying the reason, so one task with bad data does not cost the others. No state is
 * kept between calls.
 */
#include "tasks/model/task_list_decoder.h"

#include "tasks/model/task_json_reader.h"
#include "tasks/model/task_records.h"

namespace oblanto {

// Each record's static decode has the same signature, so a plain function pointer is enough. For
// records built on DefinitionTask this is the inherited template member, which links because
// task_records.cpp instantiates it explicitly.
TaskDecoder decoderFor(TaskType type) {
  switch (type) {
    case TaskType::updateplayer: return &UpdatePlayerTask::decode;
    case TaskType::changetimezone: return &ChangeTimezoneTask::decode;
    case TaskType::changedevicename: return &ChangeDeviceNameTask::decode;
    case TaskType::updateproxy: return &UpdateProxyTask::decode;
    case TaskType::updatedisplays: return &UpdateDisplaysTask::decode;
    case TaskType::setntp: return &SetNTPTask::decode;
    case TaskType::vpnconfig: return &VPNConfigTask::decode;
    case TaskType::updaterfidsettings: return &UpdateRFIDSettingsTask::decode;
    case TaskType::reboot: return &RebootTask::decode;
    case TaskType::restartmediabrowser: return &RestartMediaBrowserTask::decode;
    case TaskType::shutdownos: return &ShutdownOSTask::decode;
    case TaskType::disablevpn: return &DisableVPNTask::decode;
    case TaskType::enablevpn: return &EnableVPNTask::decode;
    case TaskType::activatemonitoring: return &ActivateMonitoringTask::decode;
    case TaskType::deactivatemonitoring: return &DeactivateMonitoringTask::decode;
    case TaskType::screenshot: return &ScreenshotTask::decode;
    case TaskType::play: return &PlayTask::decode;
    case TaskType::stop: return &StopTask::decode;
    case TaskType::showsysteminfo: return &ShowSystemInfoTask::decode;
    case TaskType::systeminfooff: return &SystemInfoOffTask::decode;
    case TaskType::uploadplaylog: return &UploadPlaylogTask::decode;
    case TaskType::updateaudiosettings: return &UpdateAudioSettingsTask::decode;
    case TaskType::playerreconfiguration: return &PlayerReconfigurationTask::decode;
    case TaskType::updateplayerwindow:
    case TaskType::updatemediabrowser: return &UpdatePlayerWindowTask::decode;
    case TaskType::updatesyncsettings: return &UpdateSyncSettingsTask::decode;
    case TaskType::activatescheduler: return &ActivateSchedulerTask::decode;
    case TaskType::updateflingosettings: return &UpdateFlingosettingsTask::decode;
    case TaskType::updatetouchsettings: return &UpdateTouchsettingsTask::decode;
    case TaskType::setsturntunurls: return &SetSturnTunurlsTask::decode;
    case TaskType::setheartbeaturl: return &SetHeartbeatURLTask::decode;
    case TaskType::clientwake: return &ClientWakeTask::decode;
    // Three names share one record, and ContentDownloadTask::decode does not read tasktype, so the
    // fields it fills do not say which of the three was sent.
    case TaskType::contentdownload:
    case TaskType::forcecontentupdate:
    case TaskType::updatescheduler: return &ContentDownloadTask::decode;
    case TaskType::setplayerids: return &SetPlayerIDsTask::decode;
    case TaskType::updateonoffschedules: return &UpdateOnOffSchedulesTask::decode;
    case TaskType::inputevent: return &InputEventTask::decode;
    case TaskType::updatecustommeta: return &UpdateCustomMetaTask::decode;
    case TaskType::updateplayerappsettings: return &UpdatePlayerAppSettingsTask::decode;
    case TaskType::updateappcontent: return &UpdateAppContentTask::decode;
    case TaskType::removeplayerappsettings: return &RemovePlayerAppSettingsTask::decode;
    case TaskType::standby: return &StandbyTask::decode;
    case TaskType::wakeup: return &WakeupTask::decode;
    // With no default label, a compiler that warns about unhandled enumerators can point at a
    // newly added type; until it gets a case it ends up as an UnknownTask.
    case TaskType::unknown: break;
  }
  return &UnknownTask::decode;
}

std::unique_ptr<Task> decodeTask(const nlohmann::json& taskObject) {
  std::string failure;
  try {
    return decoderFor(taskTypeOf(taskObject))(TaskJsonReader(taskObject, ""));
  } catch (const TaskDecodingError& e) {
    // Kept without a prefix, because decoders such as InputEventDefinition::decode already start
    // the text with "task data is malformed".
    failure = e.what();
  } catch (const std::exception& e) {
    failure = std::string("task data is malformed: ") + e.what();
  }
  try {
    // ErrorTask needs only the common fields and tasktype, so a setntp object whose definition
    // lacks ntp_server still gives a record here.
    auto fallback = ErrorTask::decode(TaskJsonReader(taskObject, ""));
    fallback->message = failure;  // the object's own message is replaced
    return fallback;
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::optional<TaskList> decodeTaskList(const nlohmann::json& tasks) {
  // An empty array passes this test and gives an empty list, which is not the same as nullopt.
  if (!tasks.is_array()) return std::nullopt;
  TaskList list;
  list.reserve(tasks.size());
  for (const auto& element : tasks) {
    if (!element.is_object()) return std::nullopt;
    // A null result is dropped, so the list can be shorter than the array and positions in the two
    // need not match.
    if (auto task = decodeTask(element)) list.push_back(std::move(task));
  }
  return list;
}

}  // namespace oblanto
