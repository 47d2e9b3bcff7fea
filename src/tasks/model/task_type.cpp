/*
 * Maps task types to the server's names and back through one table whose index is the enumerator's
 * value. For a JSON task, taskTypeOf takes the "tasktype" string, lower-cases it and passes it to
 * the exact lookup; a failure on that way ends as unknown instead of an error.
 */
#include "tasks/model/task_type.h"

#include <nlohmann/json.hpp>

#include <array>
#include <string>

#include "base/text.h"

namespace oblanto {
namespace {

// Position is the only link to TaskType, so the entries must keep the enumerators' order: "reboot"
// is at index 8 because TaskType::reboot is 8. A missing entry would shift those after it and
// leave an empty name at the end.
constexpr std::array<std::string_view, kTaskTypeCount> kWireNames = {
    "updateplayer",         "changetimezone",       "changedevicename",     "updateproxy",
    "updatedisplays",       "setntp",               "vpnconfig",            "updaterfidsettings",
    "reboot",               "restartmediabrowser",  "shutdownos",           "disablevpn",
    "enablevpn",            "activatemonitoring",   "deactivatemonitoring", "screenshot",
    "play",                 "stop",                 "showsysteminfo",       "systeminfooff",
    "uploadplaylog",        "updateaudiosettings",  "playerreconfiguration", "updateplayerwindow",
    "updatemediabrowser",   "updatesyncsettings",   "activatescheduler",    "updateflingosettings",
    "updatetouchsettings",  "setsturntunurls",      "setheartbeaturl",      "clientwake",
    "contentdownload",      "forcecontentupdate",   "updatescheduler",      "setplayerids",
    "updateonoffschedules", "inputevent",           "updatecustommeta",     "updateplayerappsettings",
    "updateappcontent",     "removeplayerappsettings", "standby",           "wakeup",
    "unknown",
};

}  // namespace

// Not range-checked: a value cast from outside the enumerators would read past the table.
std::string_view wireName(TaskType type) { return kWireNames[static_cast<size_t>(type)]; }

std::optional<TaskType> taskTypeFromRawValue(std::string_view name) {
  // "unknown" is in the table too, so that name gives TaskType::unknown and not nullopt.
  for (size_t i = 0; i < kWireNames.size(); ++i) {
    if (kWireNames[i] == name) return static_cast<TaskType>(i);
  }
  return std::nullopt;
}

TaskType taskTypeOf(const nlohmann::json& taskObject) {
  if (!taskObject.is_object()) return TaskType::unknown;
  const auto it = taskObject.find("tasktype");
  if (it == taskObject.end() || !it->is_string()) return TaskType::unknown;
  return taskTypeFromRawValue(lowerAscii(it->get<std::string>())).value_or(TaskType::unknown);
}

}  // namespace oblanto
