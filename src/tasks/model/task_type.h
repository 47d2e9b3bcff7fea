#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>

namespace oblanto {

// The wire names of the server's tasks; the enumerator names are the wire names.
enum class TaskType {
  updateplayer,
  changetimezone,
  changedevicename,
  updateproxy,
  updatedisplays,
  setntp,
  vpnconfig,
  updaterfidsettings,
  reboot,
  restartmediabrowser,
  shutdownos,
  disablevpn,
  enablevpn,
  activatemonitoring,
  deactivatemonitoring,
  screenshot,
  play,
  stop,
  showsysteminfo,
  systeminfooff,
  uploadplaylog,
  updateaudiosettings,
  playerreconfiguration,
  updateplayerwindow,
  updatemediabrowser,
  updatesyncsettings,
  activatescheduler,
  updateflingosettings,
  updatetouchsettings,
  setsturntunurls,
  setheartbeaturl,
  clientwake,
  contentdownload,
  forcecontentupdate,
  updatescheduler,
  setplayerids,
  updateonoffschedules,
  inputevent,
  updatecustommeta,
  updateplayerappsettings,
  updateappcontent,
  removeplayerappsettings,
  standby,
  wakeup,
  unknown,
};

inline constexpr int kTaskTypeCount = static_cast<int>(TaskType::unknown) + 1;

std::string_view wireName(TaskType type);

// Exact, case-sensitive lookup of a wire name.
std::optional<TaskType> taskTypeFromRawValue(std::string_view name);

// The "tasktype" member of a task object: lower-cased, then looked up; any string that matches
// no name, and a missing, null or non-string value, gives `unknown`.
TaskType taskTypeOf(const nlohmann::json& taskObject);

}  // namespace oblanto
