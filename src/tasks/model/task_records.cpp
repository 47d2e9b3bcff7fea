/*
 * Converts task records from JSON and back. A record's static decode creates the object, fills the
 * common fields through decodeCommon and then reads its own fields and definition; a missing or
 * mistyped value leaves by exception, so no half-filled record is returned. The other way,
 * Task::toJson writes the common fields and then lets the virtual encodeFields add the rest to the
 * same object. Keys are spelled out separately in the decode and encode halves, so a renamed key
 * has to change in both.
 */
#include "tasks/model/task_records.h"

#include "tasks/model/task_json_reader.h"

namespace oblanto {
namespace {

using nlohmann::json;

// Tests whether a value is present, not whether it is true: force = false is written as "force":
// false, while an empty optional leaves the key out altogether.
template <class T>
void putOptional(json& out, const char* key, const std::optional<T>& value) {
  if (value) out[key] = *value;
}

}  // namespace

// ---- Task ----------------------------------------------------------------------------------

void Task::decodeCommon(const TaskJsonReader& object) {
  // These three are required of every record, including ErrorTask. An object without one of them
  // therefore cannot even become the fallback record, and decodeTask returns null for it.
  uuid = object.requiredString("uuid");
  taskdone = object.requiredInteger("taskdone");
  date = object.requiredDouble("date");
  message = object.optionalString("message");
}

// Default for records that have nothing beyond the common fields; the others override it.
void Task::encodeFields(json&) const {}

// Fixed frame for all records: the common part is written here and only the tail varies through
// encodeFields, so an override does not have to repeat uuid, taskdone, date or message.
json Task::toJson() const {
  json out = json::object();
  out["uuid"] = uuid;
  out["taskdone"] = taskdone;
  out["date"] = date;
  if (message) out["message"] = *message;
  // Has to come after message is written: UpdateAppContentTask and SetPlayerIDsTask look in out to
  // see whether that key is already there.
  encodeFields(out);
  return out;
}

// ---- plain records -------------------------------------------------------------------------

namespace {
// Shared body for the records that have no fields of their own. T is the concrete class, so the
// virtual calls made later through the returned Task pointer reach the right record.
template <class T>
std::unique_ptr<Task> decodePlain(const TaskJsonReader& object) {
  auto task = std::make_unique<T>();
  task->decodeCommon(object);
  return task;
}
}  // namespace

// Supplies the decode that OBLANTO_PLAIN_TASK declares in the header. The two lists must name the
// same classes: one left out here compiles, but fails to link as soon as decoderFor takes its
// address.
#define OBLANTO_PLAIN_DECODE(Name) \
  std::unique_ptr<Task> Name::decode(const TaskJsonReader& object) { return decodePlain<Name>(object); }
OBLANTO_PLAIN_DECODE(ScreenshotTask)
OBLANTO_PLAIN_DECODE(RebootTask)
OBLANTO_PLAIN_DECODE(RestartMediaBrowserTask)
OBLANTO_PLAIN_DECODE(ShutdownOSTask)
OBLANTO_PLAIN_DECODE(StandbyTask)
OBLANTO_PLAIN_DECODE(EnableVPNTask)
OBLANTO_PLAIN_DECODE(DisableVPNTask)
OBLANTO_PLAIN_DECODE(StopTask)
OBLANTO_PLAIN_DECODE(ShowSystemInfoTask)
OBLANTO_PLAIN_DECODE(SystemInfoOffTask)
OBLANTO_PLAIN_DECODE(ActivateSchedulerTask)
#undef OBLANTO_PLAIN_DECODE

// ---- definitions ---------------------------------------------------------------------------

UrlDefinition UrlDefinition::decode(const TaskJsonReader& o) { return {o.requiredString("url")}; }
// nlohmann::json reads a braced list of pairs that start with a string as an object, so the double
// braces give {"url": ...} and not an array. The other one-line encoders rely on the same rule.
json UrlDefinition::encode() const { return {{"url", url}}; }

// The braces fill the struct by position, so the reads must follow its member order. Swapping
// until and frequency, both double, would compile without a complaint.
ActivateMonitoringDefinition ActivateMonitoringDefinition::decode(const TaskJsonReader& o) {
  return {o.requiredDouble("until"), o.requiredBool("screenshots"), o.requiredDouble("frequency")};
}
json ActivateMonitoringDefinition::encode() const {
  return {{"until", until}, {"screenshots", screenshots}, {"frequency", frequency}};
}

DeactivateMonitoringDefinition DeactivateMonitoringDefinition::decode(const TaskJsonReader& o) {
  return {o.requiredString("belongsTo")};
}
json DeactivateMonitoringDefinition::encode() const { return {{"belongsTo", belongsTo}}; }

// Three values of one type in positional order: id, name, rfid. All may be absent, so an empty
// definition object decodes without error.
PlayDefinition PlayDefinition::decode(const TaskJsonReader& o) {
  return {o.optionalString("id"), o.optionalString("name"), o.optionalString("rfid")};
}
json PlayDefinition::encode() const {
  // A default json is null, not {}. Starting from an object keeps the result {} when none of the
  // three fields is set.
  json out = json::object();
  putOptional(out, "id", id);
  putOptional(out, "name", name);
  putOptional(out, "rfid", rfid);
  return out;
}

UpdatePlayerDefinition UpdatePlayerDefinition::decode(const TaskJsonReader& o) { return {o.requiredString("baseUrl")}; }
json UpdatePlayerDefinition::encode() const { return {{"baseUrl", baseUrl}}; }

ChangeTimezoneDefinition ChangeTimezoneDefinition::decode(const TaskJsonReader& o) {
  return {o.requiredString("timezone")};
}
json ChangeTimezoneDefinition::encode() const { return {{"timezone", timezone}}; }

ChangeDeviceNameDefinition ChangeDeviceNameDefinition::decode(const TaskJsonReader& o) {
  return {o.requiredString("devicename")};
}
json ChangeDeviceNameDefinition::encode() const { return {{"devicename", devicename}}; }

// One of the places where the key and the member differ in spelling: "ntp_server" against
// ntpServer.
SetNTPDefinition SetNTPDefinition::decode(const TaskJsonReader& o) { return {o.requiredString("ntp_server")}; }
json SetNTPDefinition::encode() const { return {{"ntp_server", ntpServer}}; }

WakeupDefinition WakeupDefinition::decode(const TaskJsonReader& o) { return {o.requiredString("via")}; }
json WakeupDefinition::encode() const { return {{"via", via}}; }

SetHeartbeatURLDefinition SetHeartbeatURLDefinition::decode(const TaskJsonReader& o) {
  return {o.requiredString("heartbeatUrl")};
}
json SetHeartbeatURLDefinition::encode() const { return {{"heartbeatUrl", heartbeatUrl}}; }

RemovePlayerAppSettingsDefinition RemovePlayerAppSettingsDefinition::decode(const TaskJsonReader& o) {
  return {o.requiredString("appIdentifier")};
}
json RemovePlayerAppSettingsDefinition::encode() const { return {{"appIdentifier", appIdentifier}}; }

// Only the URL list is required. The user name and the credential are read independently, so one
// can be present without the other.
SetSturnTunurlsDefinition SetSturnTunurlsDefinition::decode(const TaskJsonReader& o) {
  return {o.requiredStringList("stunTurnUrls"), o.optionalString("stunTurnUsername"),
          o.optionalString("stunTurnCredential")};
}
json SetSturnTunurlsDefinition::encode() const {
  json out = {{"stunTurnUrls", stunTurnUrls}};
  putOptional(out, "stunTurnUsername", stunTurnUsername);
  putOptional(out, "stunTurnCredential", stunTurnCredential);
  return out;
}

ClientWakeDefinition ClientWakeDefinition::decode(const TaskJsonReader& o) {
  ClientWakeDefinition def;
  // The array itself must be present. If it is empty, the loop does not run and the definition has
  // no clients.
  const json& clients = o.requiredArray("clients");
  for (size_t i = 0; i < clients.size(); ++i) {
    // Each element gets its own reader with the index in its path. If o.path() is P, the second
    // element is P.clients[1], which lets an error name the exact entry.
    const TaskJsonReader client(clients[i], o.path() + ".clients[" + std::to_string(i) + "]");
    def.clients.push_back({client.optionalString("ip"), client.optionalString("mac")});
  }
  return def;
}
json ClientWakeDefinition::encode() const {
  json list = json::array();
  for (const auto& client : clients) {
    // A client with neither ip nor mac still becomes {} in the list, so the number and order of
    // clients survive decoding and encoding.
    json c = json::object();
    putOptional(c, "ip", client.ip);
    putOptional(c, "mac", client.mac);
    list.push_back(std::move(c));
  }
  return {{"clients", std::move(list)}};
}

InputEventDefinition InputEventDefinition::decode(const TaskJsonReader& o) {
  InputEventDefinition def;
  // Type and action are checked but not stored, since the struct's defaults already hold the only
  // accepted values. Any other text throws, and decodeTask turns that into an ErrorTask with this
  // message.
  if (o.requiredString("type") != "mouse") {
    throw TaskDecodingError("task data is malformed: \"definition.type\" is not \"mouse\"");
  }
  if (o.requiredString("action") != "click") {
    throw TaskDecodingError("task data is malformed: \"definition.action\" is not \"click\"");
  }
  // The coordinates are optional one by one, so x can arrive without y.
  def.x = o.optionalDouble("x");
  def.y = o.optionalDouble("y");
  return def;
}
json InputEventDefinition::encode() const {
  // Written as literals because each enum has a single value. A second event type or action would
  // need a change here as well as in decode, or it would be reported as a mouse click.
  json out = {{"type", "mouse"}, {"action", "click"}};
  putOptional(out, "x", x);
  putOptional(out, "y", y);
  return out;
}

// Both members are strings filled by position, type before url. Unlike the type of an input event,
// this one is not compared with a list of accepted values.
UpdateCustomMetaDefinition UpdateCustomMetaDefinition::decode(const TaskJsonReader& o) {
  return {o.requiredString("type"), o.requiredString("url")};
}
json UpdateCustomMetaDefinition::encode() const { return {{"type", type}, {"url", url}}; }

UpdatePlayerAppSettingsDefinition UpdatePlayerAppSettingsDefinition::decode(const TaskJsonReader& o) {
  UpdatePlayerAppSettingsDefinition def;
  def.appIdentifier = o.requiredString("appIdentifier");
  // Only the outer shape is fixed: settings must be an object, and its raw JSON goes to
  // decodeFreeFormObject, so this code does not need to know the keys of the individual apps.
  def.settings = decodeFreeFormObject(o.requiredObject("settings").json());
  return def;
}
json UpdatePlayerAppSettingsDefinition::encode() const {
  return {{"appIdentifier", appIdentifier}, {"settings", encodeFreeFormObject(settings)}};
}

// Positional again: folder, region and bucket are all optional strings and could be swapped
// unnoticed. All four may be absent, although ContentDownloadTask requires the definition object
// itself.
ContentDownloadDefinition ContentDownloadDefinition::decode(const TaskJsonReader& o) {
  return {o.optionalString("folder"), o.optionalString("region"), o.optionalString("bucket"), o.optionalBool("force")};
}
json ContentDownloadDefinition::encode() const {
  json out = json::object();
  putOptional(out, "folder", folder);
  putOptional(out, "region", region);
  putOptional(out, "bucket", bucket);
  putOptional(out, "force", force);
  return out;
}

PlayerReconfigurationDefinition PlayerReconfigurationDefinition::decode(const TaskJsonReader& o) {
  // Filled by member name instead of by position, so the order of these lines does not matter;
  // with this many optional bools a positional list would be easy to get wrong.
  PlayerReconfigurationDefinition d;
  d.advancedLogging = o.optionalBool("advancedLogging");
  d.onScreenMenuEnabled = o.optionalBool("onScreenMenuEnabled");
  d.swipeEnabled = o.optionalBool("swipeEnabled");
  d.webservicesApiEnabled = o.optionalBool("webservicesApiEnabled");
  d.webservicesToken = o.optionalString("webservicesToken");
  d.onWebsiteError = o.optionalString("onWebsiteError");
  d.adPreloadingEnabled = o.optionalBool("adPreloadingEnabled");
  d.airserverEnabled = o.optionalBool("airserverEnabled");
  d.rebootOnWakeup = o.optionalBool("rebootOnWakeup");
  d.hasCommandProxy = o.optionalString("hasCommandProxy");
  d.isCommandProxy = o.optionalBool("isCommandProxy");
  d.contentDrivenSchedule = o.optionalBool("contentDrivenSchedule");
  d.use_live_coordinates = o.optionalBool("use_live_coordinates");
  d.playOnStart = o.optionalString("playOnStart");
  return d;
}
// Writes every field that decode reads except webservicesToken, which must stay out. A definition
// decoded again from this output therefore has no token.
json PlayerReconfigurationDefinition::encode() const {
  json out = json::object();
  putOptional(out, "advancedLogging", advancedLogging);
  putOptional(out, "onScreenMenuEnabled", onScreenMenuEnabled);
  putOptional(out, "swipeEnabled", swipeEnabled);
  putOptional(out, "webservicesApiEnabled", webservicesApiEnabled);
  putOptional(out, "onWebsiteError", onWebsiteError);
  putOptional(out, "adPreloadingEnabled", adPreloadingEnabled);
  putOptional(out, "airserverEnabled", airserverEnabled);
  putOptional(out, "rebootOnWakeup", rebootOnWakeup);
  putOptional(out, "hasCommandProxy", hasCommandProxy);
  putOptional(out, "isCommandProxy", isCommandProxy);
  putOptional(out, "contentDrivenSchedule", contentDrivenSchedule);
  putOptional(out, "use_live_coordinates", use_live_coordinates);
  putOptional(out, "playOnStart", playOnStart);
  return out;
}

// Reads from whichever object it is given. ContentDownloadTask passes the task object itself, so
// these keys sit beside "definition" and not inside it. The reads follow the member order of the
// struct.
DownloadProgress DownloadProgress::decode(const TaskJsonReader& o) {
  return {o.optionalInteger("bytes_total"), o.optionalInteger("bytes_contentgroup_total"),
          o.optionalInteger("bytes_downloaded"), o.optionalString("download_speed"),
          o.optionalInteger("download_eta"), o.optionalInteger("percent")};
}

// Adds to an object the caller already owns instead of returning a new one. With only percent =
// 40, nullWhenAbsent = false adds the single key "percent"; true adds that key and the other five
// as null.
void DownloadProgress::encode(json& out, bool nullWhenAbsent) const {
  // Generic because the members are optionals of two types, integer and string.
  auto put = [&](const char* key, const auto& value) {
    if (value) out[key] = *value;
    else if (nullWhenAbsent) out[key] = nullptr;
  };
  put("bytes_total", bytesTotal);
  put("bytes_contentgroup_total", bytesContentgroupTotal);
  put("bytes_downloaded", bytesDownloaded);
  put("download_speed", downloadSpeed);
  put("download_eta", downloadETA);
  put("percent", percent);
}

// ---- records with a definition -------------------------------------------------------------


template <class Self, class Def>
std::unique_ptr<Task> DefinitionTask<Self, Def>::decode(const TaskJsonReader& object) {
  // Creates the concrete Self, not DefinitionTask, so recordName and accept answer for the real
  // class. The common fields are read before the definition, and so their errors are the ones
  // reported first.
  auto task = std::make_unique<Self>();
  task->decodeCommon(object);
  // The definition is required: without it the decode fails and decodeTask falls back to an
  // ErrorTask.
  task->definition = Def::decode(object.requiredObject("definition"));
  return task;
}

// The body of decode is visible only in this source file, while decoderFor takes its address from
// another. Each OBLANTO_DEFINITION_TASK line in the header therefore needs an instantiation here
// with the same definition type, or the program does not link.
template class DefinitionTask<UploadPlaylogTask, UrlDefinition>;
template class DefinitionTask<UpdateAudioSettingsTask, UrlDefinition>;
template class DefinitionTask<UpdatePlayerWindowTask, UrlDefinition>;
template class DefinitionTask<UpdateSyncSettingsTask, UrlDefinition>;
template class DefinitionTask<UpdateFlingosettingsTask, UrlDefinition>;
template class DefinitionTask<UpdateTouchsettingsTask, UrlDefinition>;
template class DefinitionTask<UpdateProxyTask, UrlDefinition>;
template class DefinitionTask<UpdateDisplaysTask, UrlDefinition>;
template class DefinitionTask<VPNConfigTask, UrlDefinition>;
template class DefinitionTask<UpdateRFIDSettingsTask, UrlDefinition>;
template class DefinitionTask<UpdateOnOffSchedulesTask, UrlDefinition>;
template class DefinitionTask<SetHeartbeatURLTask, SetHeartbeatURLDefinition>;
template class DefinitionTask<SetSturnTunurlsTask, SetSturnTunurlsDefinition>;
template class DefinitionTask<ClientWakeTask, ClientWakeDefinition>;
template class DefinitionTask<PlayerReconfigurationTask, PlayerReconfigurationDefinition>;
template class DefinitionTask<DeactivateMonitoringTask, DeactivateMonitoringDefinition>;
template class DefinitionTask<ChangeTimezoneTask, ChangeTimezoneDefinition>;
template class DefinitionTask<ChangeDeviceNameTask, ChangeDeviceNameDefinition>;
template class DefinitionTask<SetNTPTask, SetNTPDefinition>;
template class DefinitionTask<WakeupTask, WakeupDefinition>;
template class DefinitionTask<InputEventTask, InputEventDefinition>;
template class DefinitionTask<UpdateCustomMetaTask, UpdateCustomMetaDefinition>;
template class DefinitionTask<UpdatePlayerAppSettingsTask, UpdatePlayerAppSettingsDefinition>;
template class DefinitionTask<RemovePlayerAppSettingsTask, RemovePlayerAppSettingsDefinition>;

// ---- records with further fields -----------------------------------------------------------

std::unique_ptr<Task> ActivateMonitoringTask::decode(const TaskJsonReader& object) {
  auto task = std::make_unique<ActivateMonitoringTask>();
  task->decodeCommon(object);
  // The taskid belongs to the task object, not to its definition, and is required here; PlayTask
  // accepts a task without one.
  task->taskid = object.requiredString("taskid");
  task->definition = Definition::decode(object.requiredObject("definition"));
  return task;
}
void ActivateMonitoringTask::encodeFields(json& out) const {
  out["taskid"] = taskid;
  out["definition"] = definition.encode();
}

std::unique_ptr<Task> PlayTask::decode(const TaskJsonReader& object) {
  auto task = std::make_unique<PlayTask>();
  task->decodeCommon(object);
  task->taskid = object.optionalString("taskid");
  // An absent definition leaves the member empty, but one that is present has to decode: a wrong
  // type inside it still fails the whole task.
  if (auto def = object.optionalObject("definition")) task->definition = Definition::decode(*def);
  return task;
}
void PlayTask::encodeFields(json& out) const {
  putOptional(out, "taskid", taskid);
  // Key left out when there was no definition, so the output keeps the difference between none and
  // an empty one, which is written as {}.
  if (definition) out["definition"] = definition->encode();
}

std::unique_ptr<Task> UpdatePlayerTask::decode(const TaskJsonReader& object) {
  auto task = std::make_unique<UpdatePlayerTask>();
  task->decodeCommon(object);
  task->definition = Definition::decode(object.requiredObject("definition"));
  // Read from the task object next to the definition, and as a double, whereas DownloadProgress
  // keeps percent as an integer.
  task->percent = object.optionalDouble("percent");
  return task;
}
void UpdatePlayerTask::encodeFields(json& out) const {
  out["definition"] = definition.encode();
  putOptional(out, "percent", percent);
}

std::unique_ptr<Task> ContentDownloadTask::decode(const TaskJsonReader& object) {
  auto task = std::make_unique<ContentDownloadTask>();
  task->decodeCommon(object);
  task->taskid = object.requiredString("taskid");
  task->definition = Definition::decode(object.requiredObject("definition"));
  // Takes the task object on purpose, since the progress keys are its direct members. All of them
  // are optional, so a task without progress decodes as well.
  task->progress = DownloadProgress::decode(object);
  return task;
}
void ContentDownloadTask::encodeFields(json& out) const {
  out["taskid"] = taskid;
  out["definition"] = definition.encode();
  // Puts the progress keys at the top level, where decode looks for them; false leaves out those
  // without a value.
  progress.encode(out, false);
}

std::unique_ptr<Task> UpdateAppContentTask::decode(const TaskJsonReader& object) {
  auto task = std::make_unique<UpdateAppContentTask>();
  task->decodeCommon(object);
  // The definition is kept as free-form data, so its keys are not checked here. Progress is not
  // read and stays empty until other code sets it.
  task->definition = decodeFreeFormObject(object.requiredObject("definition").json());
  return task;
}
void UpdateAppContentTask::encodeFields(json& out) const {
  // toJson leaves out an absent message, but this record reports it as null. The test keeps a real
  // message from being overwritten.
  if (!out.contains("message")) out["message"] = nullptr;
  out["definition"] = encodeFreeFormObject(definition);
  // With true all six progress keys are present, as null until they have a value.
  progress.encode(out, true);
}

std::unique_ptr<Task> SetPlayerIDsTask::decode(const TaskJsonReader& object) {
  auto task = std::make_unique<SetPlayerIDsTask>();
  task->decodeCommon(object);
  task->definition = decodeFreeFormObject(object.requiredObject("definition").json());
  return task;
}
void SetPlayerIDsTask::encodeFields(json& out) const {
  // Same rule as for UpdateAppContentTask: the message key is present even when there is no text.
  if (!out.contains("message")) out["message"] = nullptr;
  out["definition"] = encodeFreeFormObject(definition);
}

std::unique_ptr<Task> UnknownTask::decode(const TaskJsonReader& object) {
  auto task = std::make_unique<UnknownTask>();
  task->decodeCommon(object);
  // Keeps the name as received, because the record type itself no longer tells which task was
  // asked for.
  task->tasktype = object.requiredString("tasktype");
  return task;
}

// Last resort of decodeTask, so it reads no more than it must. If this throws too, no record is
// made. The message read here is replaced by the caller with the reason for the failure.
std::unique_ptr<Task> ErrorTask::decode(const TaskJsonReader& object) {
  auto task = std::make_unique<ErrorTask>();
  task->decodeCommon(object);
  task->tasktype = object.requiredString("tasktype");
  return task;
}

}  // namespace oblanto
