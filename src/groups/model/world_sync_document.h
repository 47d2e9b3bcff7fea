#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "groups/model/sync_codec.h"
#include "groups/model/sync_group_key.h"

namespace oblanto {

// What a slave takes of a world-sync document at most: a master's document is a few kilobytes
// with a handful of tasks.
inline constexpr std::size_t kMaxWorldSyncDocumentBytes = 1024 * 1024;
inline constexpr std::size_t kMaxWorldSyncTasks = 256;

// "worldSync.json", the master's sync state in the object store: {"uuid", "timestamp", "tasks"},
// each task the dictionary form of a message; with a group key also "sig", base64 HMAC-SHA256
// over the uuid, the timestamp text and the tasks text as written, each followed by a line feed.
struct WorldSyncDocument {
  std::string uuid;
  std::optional<double> timestamp;  // the master's clock at upload
  std::vector<SyncMessage> tasks;   // task objects of other types are left out
};

// The document's compact text; signed when a key is given.
std::string writeWorldSyncDocument(const std::string& uuid, double timestamp, const std::vector<SyncMessage>& tasks,
                                   const SyncGroupKey* key);

enum class WorldSyncRefusal {
  tooLarge,      // over kMaxWorldSyncDocumentBytes
  notAnObject,   // not JSON, or not an object at the top
  noTasks,       // "tasks" missing or not a list
  tooManyTasks,  // more than kMaxWorldSyncTasks
  badSignature,  // the group has a key and "sig" is missing or does not match
};
std::string_view toString(WorldSyncRefusal refusal);

std::variant<WorldSyncDocument, WorldSyncRefusal> readWorldSyncDocument(std::string_view body, const SyncGroupKey* key);

// The identifier as the one path segment of the document's address ("player/<id>/worldSync.json"),
// percent-encoded; none for one that is empty, ".", "..", holds "/" or is over 256 bytes.
std::optional<std::string> worldSyncPathSegment(const std::string& identifier);

}  // namespace oblanto
