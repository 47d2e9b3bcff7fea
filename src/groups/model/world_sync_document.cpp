/*
 * Writes the master's list of sync messages as one JSON document and reads it back on a slave.
 * Both directions build the signed text with the same helper, so a change to its layout makes
 * documents signed by the older layout unreadable to slaves with a key. Reading checks size, shape
 * and task count before the signature, and converts tasks only after it.
 */
#include "groups/model/world_sync_document.h"

#include <nlohmann/json.hpp>

#include "base/encoding.h"
#include "groups/model/sync_limits.h"
#include "groups/model/world_sync_task.h"

namespace oblanto {

namespace {

// The parts are dumped from JSON values, not from the received text. Spaces and key order in the
// document therefore don't matter, but number forms do: 5 and 5.0 dump differently, which is why
// the timestamp comes in as JSON and not as a double.
std::string signedText(const std::string& uuid, const nlohmann::json& timestamp, const nlohmann::json& tasks) {
  return uuid + "\n" + timestamp.dump() + "\n" + tasks.dump() + "\n";
}

}  // namespace

std::string writeWorldSyncDocument(const std::string& uuid, double timestamp, const std::vector<SyncMessage>& tasks,
                                   const SyncGroupKey* key) {
  nlohmann::json list = nlohmann::json::array();
  for (const SyncMessage& task : tasks) list.push_back(makeWorldSyncTask(task));
  nlohmann::json document = {{"uuid", uuid}, {"timestamp", timestamp}, {"tasks", list}};
  if (key != nullptr) document["sig"] = encodeBase64(key->tag(signedText(uuid, document["timestamp"], list)));
  // Text from peers may be any bytes; the store gets valid UTF-8.
  return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string_view toString(WorldSyncRefusal refusal) {
  switch (refusal) {
    case WorldSyncRefusal::tooLarge: return "document too large";
    case WorldSyncRefusal::notAnObject: return "not a JSON object";
    case WorldSyncRefusal::noTasks: return "no task list";
    case WorldSyncRefusal::tooManyTasks: return "too many tasks";
    case WorldSyncRefusal::badSignature: return "no valid group key signature";
  }
  return "refused";
}

std::variant<WorldSyncDocument, WorldSyncRefusal> readWorldSyncDocument(std::string_view body,
                                                                        const SyncGroupKey* key) {
  if (body.size() > kMaxWorldSyncDocumentBytes) return WorldSyncRefusal::tooLarge;
  // With exceptions turned off, a parse error comes back as a discarded value, which the next line
  // refuses.
  const nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return WorldSyncRefusal::notAnObject;
  WorldSyncDocument document;
  if (auto it = json.find("uuid"); it != json.end() && it->is_string()) document.uuid = it->get<std::string>();
  // A missing or non-numeric timestamp just stays unset; only a signed read insists that the key
  // is there.
  if (auto it = json.find("timestamp"); it != json.end() && it->is_number()) document.timestamp = it->get<double>();
  auto tasks = json.find("tasks");
  if (tasks == json.end() || !tasks->is_array()) return WorldSyncRefusal::noTasks;
  // Entries that are not objects count too: 256 entries pass, 257 are refused.
  if (tasks->size() > kMaxWorldSyncTasks) return WorldSyncRefusal::tooManyTasks;
  if (key != nullptr) {
    auto sig = json.find("sig");
    auto timestamp = json.find("timestamp");
    if (sig == json.end() || !sig->is_string() || timestamp == json.end()) return WorldSyncRefusal::badSignature;
    const std::optional<std::string> tag = decodeBase64Lenient(sig->get<std::string>());
    const std::string expected = key->tag(signedText(document.uuid, *timestamp, *tasks));
    // Text that is not base64 gives no tag, and a tag of another length is refused before the
    // bytes are compared.
    if (!tag || tag->size() != expected.size() || !SyncGroupKey::sameTag(*tag, expected))
      return WorldSyncRefusal::badSignature;
  }
  for (const nlohmann::json& task : *tasks) {
    // Skipped entries were still part of the signed text, so they can't be removed from the
    // document without breaking its signature.
    if (task.is_object()) document.tasks.push_back(parseWorldSyncTask(task));
  }
  return document;
}

std::optional<std::string> worldSyncPathSegment(const std::string& identifier) {
  // "." and ".." have their own meaning in a path. The length is that of the raw identifier, so
  // the encoded segment may be longer.
  if (identifier.empty() || identifier == "." || identifier == ".." || identifier.size() > kMaxSyncIdBytes ||
      identifier.find('/') != std::string::npos)
    return std::nullopt;
  return percentEncode(identifier);
}

}  // namespace oblanto
