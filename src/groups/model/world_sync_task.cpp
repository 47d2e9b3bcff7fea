/*
 * Converts a message to its JSON dictionary and back. Writing sets each key; reading takes each
 * key by itself through small typed lookups, so one bad value costs only its own field and never
 * the whole task. The key names in the two functions must stay the same, or a field silently falls
 * back to its default. The identifier is not written, so a parsed message has it at the default.
 */
#include "groups/model/world_sync_task.h"

#include <cstdint>
#include <limits>

namespace oblanto {

nlohmann::json makeWorldSyncTask(const SyncMessage& m) {
  nlohmann::json statusid = nlohmann::json::array();
  for (const std::string& id : m.statusid()) statusid.push_back(id);
  return nlohmann::json{
      {"action", static_cast<int>(m.action())},
      {"syncid", m.syncid()},
      {"timestamp", m.timestamp()},
      {"timecode", m.timecode()},
      {"fromID", m.from_id()},
      {"statusid", std::move(statusid)},
      {"clock", m.clock()},
      {"playbackrate", m.playbackrate()},
      {"duration", m.duration()},
      {"playbackstate", static_cast<int>(m.playbackstate())},
      {"mainLoop", m.mainloop()},
      {"uuid", m.uuid()},
  };
}

namespace {

// Points into the task, so the result is valid only while the task lives unchanged. A key holding
// JSON null is found, and then fails the callers' type checks.
const nlohmann::json* entry(const nlohmann::json& task, const char* key) {
  auto it = task.find(key);
  return it == task.end() ? nullptr : &*it;
}

std::optional<double> numberAt(const nlohmann::json& task, const char* key) {
  const nlohmann::json* v = entry(task, key);
  if (v == nullptr || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

// An enumeration's raw value: a whole number within 32 bits.
std::optional<int> rawValueAt(const nlohmann::json& task, const char* key) {
  const nlohmann::json* v = entry(task, key);
  if (v == nullptr) return std::nullopt;
  // The parser stores non-negative whole numbers as unsigned and negative ones as signed. Unsigned
  // goes first because is_number_integer is true for both, and a huge unsigned value read as
  // signed would wrap.
  if (v->is_number_unsigned()) {
    const auto n = v->get<std::uint64_t>();
    // 2147483647 is kept; 2147483648 counts as absent, since the cast to int would change it.
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
    return static_cast<int>(n);
  }
  // A number written with a fraction, even 1.0, is a float to the parser and is not taken as an
  // enumeration value.
  if (!v->is_number_integer()) return std::nullopt;
  const auto n = v->get<std::int64_t>();
  if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<int>(n);
}

// Gives the string inside the task without a copy; null when the key is missing or not text.
const std::string* textAt(const nlohmann::json& task, const char* key) {
  const nlohmann::json* v = entry(task, key);
  return v != nullptr && v->is_string() ? v->get_ptr<const std::string*>() : nullptr;
}

}  // namespace

SyncMessage parseWorldSyncTask(const nlohmann::json& task) {
  SyncMessage m;
  if (!task.is_object()) return m;
  if (auto n = rawValueAt(task, "action")) m.set_action(static_cast<SyncAction>(*n));
  if (auto n = rawValueAt(task, "playbackstate")) m.set_playbackstate(static_cast<SyncPlaybackState>(*n));
  if (const std::string* s = textAt(task, "syncid")) m.set_syncid(*s);
  if (const std::string* s = textAt(task, "fromID")) m.set_from_id(*s);
  if (const std::string* s = textAt(task, "uuid")) m.set_uuid(*s);
  if (auto d = numberAt(task, "timestamp")) m.set_timestamp(*d);
  if (auto d = numberAt(task, "timecode")) m.set_timecode(*d);
  if (auto d = numberAt(task, "clock")) m.set_clock(*d);
  if (auto d = numberAt(task, "playbackrate")) m.set_playbackrate(*d);
  if (auto d = numberAt(task, "duration")) m.set_duration(*d);
  if (const nlohmann::json* v = entry(task, "mainLoop"); v != nullptr && v->is_boolean())
    m.set_mainloop(v->get<bool>());
  if (const nlohmann::json* v = entry(task, "statusid"); v != nullptr && v->is_array()) {
    // The list is taken whole or not at all: ["a", 3] adds no id, not just "a".
    bool allText = true;
    for (const auto& e : *v) allText = allText && e.is_string();
    if (allText) {
      for (const auto& e : *v) m.add_statusid(e.get<std::string>());
    }
  }
  return m;
}

}  // namespace oblanto
