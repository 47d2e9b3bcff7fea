/*
 * Carries out tasks that change the player's settings or an app's data. Each visit stores what the
 * task brings, calls the hooks that are set so the running player takes it up, and reports a
 * status through handler(). App settings share one nested JSON object, settings::appMetaData,
 * keyed by the parts of the dotted identifier: an update merges into it, a removal walks down it,
 * and both then call refreshAppData.
 */
#include "tasks/player_task_operations.h"

#include "base/logging/logging_setup.h"
#include "base/settings/settings.h"
#include "tasks/hb_task_handler.h"
#include "tasks/model/task_records.h"

namespace oblanto {
namespace {

using nlohmann::json;

// With keepEmptyParts "a..b" gives "a", "" and "b", without it "a" and "b". An empty identifier
// gives one empty part or none.
std::vector<std::string> splitIdentifier(const std::string& identifier, bool keepEmptyParts) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : identifier) {
    if (c == '.') {
      if (keepEmptyParts || !part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  // The last part has no dot after it, so it is added here.
  if (keepEmptyParts || !part.empty()) parts.push_back(part);
  return parts;
}

}  // namespace

void PlayerTaskOperations::visit(const PlayerReconfigurationTask& task) {
  // Each field is optional: one the task leaves out keeps its stored value. Where a hook exists,
  // the setting is stored before the hook is called.
  const auto& d = task.definition;
  if (d.advancedLogging) {
    settings::advancedLogging.set(*d.advancedLogging);
    setAdvancedConsoleLogging(*d.advancedLogging);
  }
  if (d.onScreenMenuEnabled) {
    settings::onScreenMenuEnabled.set(*d.onScreenMenuEnabled);
    if (hooks_.setOnScreenMenuEnabled) hooks_.setOnScreenMenuEnabled(*d.onScreenMenuEnabled);
  }
  if (d.swipeEnabled) settings::swipeEnabled.set(*d.swipeEnabled);
  if (d.webservicesToken) settings::webservicesToken.set(*d.webservicesToken);
  if (d.webservicesApiEnabled) {
    settings::webservices_enabled.set(*d.webservicesApiEnabled);
    if (hooks_.switchWebService) hooks_.switchWebService(*d.webservicesApiEnabled);
  }
  if (d.onWebsiteError) settings::onWebsiteError.set(*d.onWebsiteError);
  if (d.airserverEnabled) {
    settings::airserver.set(*d.airserverEnabled);
    if (hooks_.airServerSettingChanged) hooks_.airServerSettingChanged();
  }
  if (d.rebootOnWakeup) settings::rebootOnWakeup.set(*d.rebootOnWakeup);
  if (d.adPreloadingEnabled) settings::adPreloadingEnabled.set(*d.adPreloadingEnabled);
  if (d.hasCommandProxy) {
    settings::hasCommandProxy.set(*d.hasCommandProxy);
    if (hooks_.updateWakeOnMagicPacket) {
      try {
        hooks_.updateWakeOnMagicPacket();
      } catch (...) {
        // a failing switch leaves the stored text as it is
      }
    }
  }
  if (d.isCommandProxy) settings::isCommandProxy.set(*d.isCommandProxy);
  if (d.contentDrivenSchedule) settings::contentDrivenSchedule.set(*d.contentDrivenSchedule);
  if (d.use_live_coordinates) settings::activateGeolocation.set(*d.use_live_coordinates);
  // Other values are ignored and the stored one stays; the task is still reported as done.
  if (d.playOnStart && (*d.playOnStart == "home" || *d.playOnStart == "last")) settings::playOnStart.set(*d.playOnStart);
  handler().updateTaskStatus(task, "Reconfigured player", kTaskDone);
}

// Merges {"a":{"y":3}} into {"a":{"x":1,"y":2}} as {"a":{"x":1,"y":3}}.
json PlayerTaskOperations::mergeDictionaries(json stored, const json& update) {
  // Anything stored that is not an object, null included, is dropped and replaced by an empty
  // object.
  if (!stored.is_object()) stored = json::object();
  for (auto it = update.begin(); it != update.end(); ++it) {
    auto existing = stored.find(it.key());
    // Only two objects are merged. In other cases the new value replaces the old one whole: lists
    // are not joined, and null is stored, not taken as a removal.
    if (existing != stored.end() && existing->is_object() && it->is_object()) {
      *existing = mergeDictionaries(std::move(*existing), *it);
    } else {
      stored[it.key()] = *it;
    }
  }
  return stored;
}

// Walks one level per call, with index as the position in path. For the path a, b,
// {"a":{"b":1,"c":2}} becomes {"a":{"c":2}}; a parent left empty stays.
json PlayerTaskOperations::removeNestedKey(std::size_t index, json stored, const std::vector<std::string>& path) {
  if (index >= path.size() || !stored.is_object()) return stored;
  const std::string& key = path[index];
  if (index + 1 == path.size()) {
    stored.erase(key);
    return stored;
  }
  auto child = stored.find(key);
  // A path that leads nowhere returns the data unchanged.
  if (child == stored.end() || !child->is_object()) return stored;
  *child = removeNestedKey(index + 1, std::move(*child), path);
  return stored;
}

// Call it after appMetaData is set, so that the hooks run with the new data in place.
void PlayerTaskOperations::refreshAppData() {
  if (hooks_.updateMustacheData) hooks_.updateMustacheData();
  if (hooks_.loadAdvertisingSettings) hooks_.loadAdvertisingSettings();
}

void PlayerTaskOperations::visit(const UpdatePlayerAppSettingsTask& task) {
  // The settings as they came: an empty object or a list of any elements is a value of the app's.
  json wrapped = freeFormObjectAsRead(task.definition.settings);
  const auto parts = splitIdentifier(task.definition.appIdentifier, false);
  // Wraps from the last part outwards: "com.example.app" puts the settings at
  // {"com":{"example":{"app":...}}}. The merge then leaves other apps under "com" alone.
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) wrapped = json{{*it, std::move(wrapped)}};
  settings::appMetaData.set(mergeDictionaries(settings::appMetaData.get(), wrapped));
  refreshAppData();
  handler().updateTaskStatus(task, "updated settings For app", kTaskDone);
}

void PlayerTaskOperations::visit(const RemovePlayerAppSettingsTask& task) {
  // Empty parts are kept here, unlike in the update, so they are looked up as empty keys.
  const auto parts = splitIdentifier(task.definition.appIdentifier, true);
  settings::appMetaData.set(removeNestedKey(0, settings::appMetaData.get(), parts));
  refreshAppData();
  // Reported as done even when the path was not found and nothing was removed.
  handler().updateTaskStatus(task, "removed apps ", kTaskDone);
}

void PlayerTaskOperations::visit(const UpdateAppContentTask& task) {
  const auto found = task.definition.find("appIdentifier");
  // Null for a missing entry and for one that is not a string, so both fail the same way.
  const std::string* identifier =
      found == task.definition.end() ? nullptr : std::get_if<std::string>(&found->second.value);
  if (identifier == nullptr) {
    handler().updateTaskStatus(task, "appIdentifier not found", kTaskFailed);
    return;
  }
  const auto parts = splitIdentifier(*identifier, false);
  // The last part is the app's name, "app" for "com.example.app"; an identifier of dots alone
  // leaves it empty.
  const std::string name = parts.empty() ? std::string() : parts.back();
  // The order matters: the hook is called only when it is set and there is a name, and that call
  // already starts the download.
  if (name.empty() || !hooks_.startAppContentDownload || !hooks_.startAppContentDownload(name, task, handler())) {
    handler().updateTaskStatus(task, "App with identifier " + *identifier + " not installed", kTaskFailed);
    return;
  }
  // Open and not done, as the app reports the later states through the handler.
  handler().updateTaskStatus(task, "downloadTask Received", kTaskOpen);
}

}  // namespace oblanto
