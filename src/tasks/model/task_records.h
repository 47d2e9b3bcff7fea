/*
 * Declares the task records and the definition structs they carry. Simple records come from two
 * macros: one for tasks with the common fields only, one for tasks that add a required definition
 * through the DefinitionTask template; records with other fields are written out by hand. Each
 * record derives from TaskRecord with itself as the argument, which lets accept pass the concrete
 * type to a visitor. The static decode functions build records from JSON, while encodeFields and
 * the structs' encode write them back. Adding a record also means adding its decode in
 * task_records.cpp and a case in decoderFor.
 */
#pragma once

// Every task record the server can send, with its definition record. Keys are the wire keys.

#include <optional>
#include <string>
#include <vector>

#include "tasks/model/free_form_value.h"
#include "tasks/model/task.h"
#include "tasks/model/task_visitor.h"

namespace oblanto {

// The cast picks the visit overload for the concrete record, so each record avoids writing its own
// accept. It is valid only if a class passes its own name as Self; a new record also needs an
// overload in TaskVisitor that takes it.
template <class Self>
void TaskRecord<Self>::accept(TaskVisitor& visitor) const {
  visitor.visit(static_cast<const Self&>(*this));
}

// ---- records with the common fields only -------------------------------------------------

#define OBLANTO_PLAIN_TASK(Name, Special)                                  \
  class Name final : public TaskRecord<Name> {                             \
   public:                                                                 \
    std::string_view recordName() const override { return #Name; }         \
    bool isSpecial() const override { return Special; }                    \
    static std::unique_ptr<Task> decode(const TaskJsonReader& object);     \
  };

// The second argument becomes the result of isSpecial, and the class name itself becomes the text
// of recordName, so renaming a class changes that text too. The matching decode bodies come from
// the list in task_records.cpp.
OBLANTO_PLAIN_TASK(ScreenshotTask, false)
OBLANTO_PLAIN_TASK(RebootTask, true)
OBLANTO_PLAIN_TASK(RestartMediaBrowserTask, true)
OBLANTO_PLAIN_TASK(ShutdownOSTask, true)
OBLANTO_PLAIN_TASK(StandbyTask, true)
OBLANTO_PLAIN_TASK(EnableVPNTask, false)
OBLANTO_PLAIN_TASK(DisableVPNTask, false)
OBLANTO_PLAIN_TASK(StopTask, false)
OBLANTO_PLAIN_TASK(ShowSystemInfoTask, false)
OBLANTO_PLAIN_TASK(SystemInfoOffTask, false)
OBLANTO_PLAIN_TASK(ActivateSchedulerTask, false)
#undef OBLANTO_PLAIN_TASK

// ---- definition records --------------------------------------------------------------------

// The definition of the tasks that fetch their settings (or send an upload) at a URL.
struct UrlDefinition {
  // Required, and kept exactly as text: decoding does not check that it is a usable URL.
  std::string url;
  static UrlDefinition decode(const TaskJsonReader& object);
  nlohmann::json encode() const;
};

// The member order is part of the contract with decode, which fills the struct by position. All
// three keys are required, so the defaults apply only to a definition that was not decoded.
struct ActivateMonitoringDefinition {
  double until = 0;  // seconds since 1970 (not milliseconds)
  bool screenshots = false;
  double frequency = 0;
  static ActivateMonitoringDefinition decode(const TaskJsonReader& object);
  nlohmann::json encode() const;
};

struct DeactivateMonitoringDefinition {
  std::string belongsTo;
  static DeactivateMonitoringDefinition decode(const TaskJsonReader& object);
  nlohmann::json encode() const;
};

// Nothing here demands that one of the three is set, so code that handles a play task has to cope
// with a definition that names nothing.
struct PlayDefinition {
  std::optional<std::string> id;
  std::optional<std::string> name;
  std::optional<std::string> rfid;
  static PlayDefinition decode(const TaskJsonReader& object);
  nlohmann::json encode() const;
};

struct UpdatePlayerDefinition {
  std::string baseUrl;
  static UpdatePlayerDefinition decode(const TaskJsonReader& object);
  nlohmann::json encode() const;
};

struct ChangeTimezoneDefinition {
  // Any text is accepted when decoding; whether it names a real time zone has to be found out
  // where it is applied.
  std::string timezone;
  static ChangeTimezoneDefinition decode(const TaskJsonReader& object);
  nlohmann::json encode() const;
};

struct ChangeDeviceNameDefinition {
  std::string devicename;
  static ChangeDeviceNameDefinition decode(const TaskJsonReader& object);
  nlohmann::json encode() const;
};

struct SetNTPDefinition {
  // The only member here whose key is not simply its own name.
  std::string ntpServer;  // "ntp_server"
  static SetNTPDefinition decode(const TaskJsonReader& object);
  nlohmann::json encode() const;
};

struct WakeupDefinition {
  std::string via;
  static WakeupDefinition decode(const TaskJsonReader& object);
  nlohmann::json encode() const;
};

struct SetHeartbeatURLDefinition {
  std::string heartbeatUrl;
  static SetHeartbeatURLDefinition decode(const TaskJsonReader& object);
  nlohmann::json encode() const;
};

struct RemovePlayerAppSettingsDefinition {
  std::string appIdentifier;
  static RemovePlayerAppSettingsDefinition decode(const TaskJsonReader& object);
  nlohmann::json encode() const;
};

// Filled by position in decode, so the two optional strings must keep their order: user name, then
// credential.
struct SetSturnTunurlsDefinition {
  std::vector<std::string> stunTurnUrls;
  std::optional<std::string> stunTurnUsername;
  std::optional<std::string> stunTurnCredential;
  static SetSturnTunurlsDefinition decode(const TaskJsonReader& object);
  nlohmann::json encode() const;
};

struct ClientWakeDefinition {
  // Both addresses are optional, so an entry may have one, both or neither; code that uses the
  // list has to test each before use.
  struct Client {
    std::optional<std::string> ip;
    std::optional<std::string> mac;
  };
  std::vector<Client> clients;
  static ClientWakeDefinition decode(const TaskJsonReader& object);
  nlohmann::json encode() const;
};

struct InputEventDefinition {
  // One value each, because decode rejects every other type and action. Extending either enum
  // means changing decode and encode too, as both spell out "mouse" and "click".
  enum class EventType { mouse };
  enum class Action { click };
  EventType type = EventType::mouse;
  Action action = Action::click;
  // Decoded separately from y, so test both before using them as a point.
  std::optional<double> x;
  std::optional<double> y;
  static InputEventDefinition decode(const TaskJsonReader& object);
  nlohmann::json encode() const;
};

struct UpdateCustomMetaDefinition {
  std::string type;
  std::string url;
  static UpdateCustomMetaDefinition decode(const TaskJsonReader& object);
  nlohmann::json encode() const;
};

struct UpdatePlayerAppSettingsDefinition {
  std::string appIdentifier;
  // Held without a fixed set of members, since the settings differ from app to app; appIdentifier
  // says whose they are.
  FreeFormObject settings;
  static UpdatePlayerAppSettingsDefinition decode(const TaskJsonReader& object);
  nlohmann::json encode() const;
};

struct ContentDownloadDefinition {
  std::optional<std::string> folder;
  std::optional<std::string> region;
  std::optional<std::string> bucket;
  // Optional so that "not sent" stays distinct from an explicit false, and each is encoded as it
  // came.
  std::optional<bool> force;
  static ContentDownloadDefinition decode(const TaskJsonReader& object);
  nlohmann::json encode() const;
};

// Every field optional: a field without value leaves its setting as it is.
struct PlayerReconfigurationDefinition {
  // Three states are possible for each switch: on, off and not mentioned. Reading an empty one as
  // false would switch off something the server did not mention.
  std::optional<bool> advancedLogging;
  std::optional<bool> onScreenMenuEnabled;
  std::optional<bool> swipeEnabled;
  std::optional<bool> webservicesApiEnabled;
  // The local API's bearer token: a secret, so never encoded back (reported or stored).
  std::optional<std::string> webservicesToken;
  std::optional<std::string> onWebsiteError;
  std::optional<bool> adPreloadingEnabled;
  std::optional<bool> airserverEnabled;
  std::optional<bool> rebootOnWakeup;
  // A string, although its name reads like a flag; isCommandProxy below is the bool.
  std::optional<std::string> hasCommandProxy;
  std::optional<bool> isCommandProxy;
  std::optional<bool> contentDrivenSchedule;
  // Spelled with underscores because that is how its key is written, unlike the keys around it.
  std::optional<bool> use_live_coordinates;
  std::optional<std::string> playOnStart;
  static PlayerReconfigurationDefinition decode(const TaskJsonReader& object);
  nlohmann::json encode() const;
};

// Progress of a download, reported into the task list while it runs.
struct DownloadProgress {
  // 64 bits because a size can pass the 32-bit limit of 2147483647: a download of 3000000000 bytes
  // would not fit in an int.
  std::optional<std::int64_t> bytesTotal;              // "bytes_total"
  std::optional<std::int64_t> bytesContentgroupTotal;  // "bytes_contentgroup_total"
  std::optional<std::int64_t> bytesDownloaded;         // "bytes_downloaded"
  // Text, not a number, so it cannot be used for calculation without parsing.
  std::optional<std::string> downloadSpeed;            // "download_speed"
  std::optional<std::int64_t> downloadETA;             // "download_eta"
  // A whole number here, while UpdatePlayerTask holds its percent as a double.
  std::optional<std::int64_t> percent;                 // "percent"

  // Expects the object that directly holds the keys, which for ContentDownloadTask is the task and
  // not its definition.
  static DownloadProgress decode(const TaskJsonReader& object);
  // Writes the members with a value; with `nullWhenAbsent` the others as null.
  void encode(nlohmann::json& out, bool nullWhenAbsent) const;
  // Compares all six members. Two absent values are equal, but an absent one differs from 0, so
  // going from no figure to 0 bytes counts as a change.
  bool operator==(const DownloadProgress&) const = default;
};

// ---- records with a required definition ----------------------------------------------------

template <class Self, class Def>
class DefinitionTask : public TaskRecord<Self> {
 public:
  using Definition = Def;
  // Stored by value, so it exists from the start with its default contents, and decode then
  // assigns the real ones.
  Definition definition;

  // Defined in task_records.cpp and not here, which is why that file has to instantiate the
  // template for each pair of record and definition.
  static std::unique_ptr<Task> decode(const TaskJsonReader& object);

 protected:
  // The single override serves all records of this kind: Def supplies its own encode, and toJson
  // has already written the common fields into out.
  void encodeFields(nlohmann::json& out) const override { out["definition"] = definition.encode(); }
};

// Only recordName is left to declare, as decode and encodeFields are inherited. There is no
// parameter for isSpecial, so a record that must override it has to be written out by hand, as
// UpdatePlayerTask is.
#define OBLANTO_DEFINITION_TASK(Name, Def)                                              \
  class Name final : public DefinitionTask<Name, Def> {                                 \
   public:                                                                              \
    std::string_view recordName() const override { return #Name; }                      \
  };

// The pairs must match the explicit instantiations in task_records.cpp. Several records share
// UrlDefinition and differ only in their class, which is what a visitor uses to tell them apart.
OBLANTO_DEFINITION_TASK(UploadPlaylogTask, UrlDefinition)
OBLANTO_DEFINITION_TASK(UpdateAudioSettingsTask, UrlDefinition)
OBLANTO_DEFINITION_TASK(UpdatePlayerWindowTask, UrlDefinition)
OBLANTO_DEFINITION_TASK(UpdateSyncSettingsTask, UrlDefinition)
OBLANTO_DEFINITION_TASK(UpdateFlingosettingsTask, UrlDefinition)
OBLANTO_DEFINITION_TASK(UpdateTouchsettingsTask, UrlDefinition)
OBLANTO_DEFINITION_TASK(UpdateProxyTask, UrlDefinition)
OBLANTO_DEFINITION_TASK(UpdateDisplaysTask, UrlDefinition)
OBLANTO_DEFINITION_TASK(VPNConfigTask, UrlDefinition)
OBLANTO_DEFINITION_TASK(UpdateRFIDSettingsTask, UrlDefinition)
OBLANTO_DEFINITION_TASK(UpdateOnOffSchedulesTask, UrlDefinition)
OBLANTO_DEFINITION_TASK(SetHeartbeatURLTask, SetHeartbeatURLDefinition)
OBLANTO_DEFINITION_TASK(SetSturnTunurlsTask, SetSturnTunurlsDefinition)
OBLANTO_DEFINITION_TASK(ClientWakeTask, ClientWakeDefinition)
OBLANTO_DEFINITION_TASK(PlayerReconfigurationTask, PlayerReconfigurationDefinition)
OBLANTO_DEFINITION_TASK(DeactivateMonitoringTask, DeactivateMonitoringDefinition)
OBLANTO_DEFINITION_TASK(ChangeTimezoneTask, ChangeTimezoneDefinition)
OBLANTO_DEFINITION_TASK(ChangeDeviceNameTask, ChangeDeviceNameDefinition)
OBLANTO_DEFINITION_TASK(SetNTPTask, SetNTPDefinition)
OBLANTO_DEFINITION_TASK(WakeupTask, WakeupDefinition)
OBLANTO_DEFINITION_TASK(InputEventTask, InputEventDefinition)
OBLANTO_DEFINITION_TASK(UpdateCustomMetaTask, UpdateCustomMetaDefinition)
OBLANTO_DEFINITION_TASK(UpdatePlayerAppSettingsTask, UpdatePlayerAppSettingsDefinition)
OBLANTO_DEFINITION_TASK(RemovePlayerAppSettingsTask, RemovePlayerAppSettingsDefinition)
#undef OBLANTO_DEFINITION_TASK

// ---- records with further fields -----------------------------------------------------------

class ActivateMonitoringTask final : public TaskRecord<ActivateMonitoringTask> {
 public:
  using Definition = ActivateMonitoringDefinition;
  // Required on decoding and written back under the same key, next to the definition.
  std::string taskid;
  Definition definition;
  std::string_view recordName() const override { return "ActivateMonitoringTask"; }
  static std::unique_ptr<Task> decode(const TaskJsonReader& object);

 protected:
  void encodeFields(nlohmann::json& out) const override;
};

class PlayTask final : public TaskRecord<PlayTask> {
 public:
  using Definition = PlayDefinition;
  // Optional, unlike in the other records that have a taskid, so a play task can arrive without
  // one.
  std::optional<std::string> taskid;
  // Empty means that no definition was sent, which is different from a definition whose fields are
  // all empty.
  std::optional<Definition> definition;
  std::string_view recordName() const override { return "PlayTask"; }
  static std::unique_ptr<Task> decode(const TaskJsonReader& object);

 protected:
  void encodeFields(nlohmann::json& out) const override;
};

class UpdatePlayerTask final : public TaskRecord<UpdatePlayerTask> {
 public:
  using Definition = UpdatePlayerDefinition;
  Definition definition;
  std::optional<double> percent;  // share of the bundle downloaded, times 100
  std::string_view recordName() const override { return "UpdatePlayerTask"; }
  // Overridden by hand here, where the plain records pass the answer to their macro.
  bool isSpecial() const override { return true; }
  static std::unique_ptr<Task> decode(const TaskJsonReader& object);

 protected:
  void encodeFields(nlohmann::json& out) const override;
};

class ContentDownloadTask final : public TaskRecord<ContentDownloadTask> {
 public:
  using Definition = ContentDownloadDefinition;
  // Must be present in the JSON, unlike the progress values, which may all be missing.
  std::string taskid;
  Definition definition;
  DownloadProgress progress;  // read from the task object when present
  std::string_view recordName() const override { return "ContentDownloadTask"; }
  static std::unique_ptr<Task> decode(const TaskJsonReader& object);

 protected:
  void encodeFields(nlohmann::json& out) const override;
};

class UpdateAppContentTask final : public TaskRecord<UpdateAppContentTask> {
 public:
  // Free-form, so there is no Definition type as in the records above; the JSON only has to hold
  // an object under this key.
  FreeFormObject definition;
  DownloadProgress progress;  // never read from the task object
  std::string_view recordName() const override { return "UpdateAppContentTask"; }
  static std::unique_ptr<Task> decode(const TaskJsonReader& object);

 protected:
  void encodeFields(nlohmann::json& out) const override;
};

class SetPlayerIDsTask final : public TaskRecord<SetPlayerIDsTask> {
 public:
  // Kept free-form as well. When encoded, this record also writes message as null if it has none.
  FreeFormObject definition;
  std::string_view recordName() const override { return "SetPlayerIDsTask"; }
  static std::unique_ptr<Task> decode(const TaskJsonReader& object);

 protected:
  void encodeFields(nlohmann::json& out) const override;
};

// The two fallbacks: a task name the player does not know, and a task whose data did not read.
class UnknownTask final : public TaskRecord<UnknownTask> {
 public:
  std::string tasktype;  // as the server wrote it
  std::string_view recordName() const override { return "UnknownTask"; }
  static std::unique_ptr<Task> decode(const TaskJsonReader& object);

 protected:
  void encodeFields(nlohmann::json& out) const override { out["tasktype"] = tasktype; }
};

class ErrorTask final : public TaskRecord<ErrorTask> {
 public:
  // Still holds the name the server sent, so the task that failed can be identified, while the
  // inherited message holds the reason set by decodeTask.
  std::string tasktype;
  std::string_view recordName() const override { return "ErrorTask"; }
  static std::unique_ptr<Task> decode(const TaskJsonReader& object);

 protected:
  // Writes the name back, so the output shows both which task failed and, through the common
  // message, why.
  void encodeFields(nlohmann::json& out) const override { out["tasktype"] = tasktype; }
};

}  // namespace oblanto
