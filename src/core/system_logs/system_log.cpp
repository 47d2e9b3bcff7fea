/*
 * Hashes log entries and converts them to and from JSON. encodeSystemLogs() runs each entry
 * through toJson(), and decodeSystemLogs() checks each array element with systemLogFromJson(). An
 * element that does not pass is counted and left out while the others are kept; only text that is
 * not a JSON array fails as a whole.
 */
#include "core/system_logs/system_log.h"

#include <cctype>
#include <functional>

#include "base/text.h"

namespace oblanto {
namespace {

// The shifts of the seed make the result depend on the order of the calls, so equal entries need
// their fields mixed in the same order.
void combine(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

// The 8-4-4-4-12 hexadecimal form, normalised to upper case; none when it is not one.
std::optional<std::string> normalisedUuid(const std::string& text) {
  if (text.size() != 36) return std::nullopt;
  std::string out = text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    // The cast keeps bytes above 127 from reaching isxdigit as negative values, which it does not
    // accept.
    if (dash ? out[i] != '-' : !std::isxdigit(static_cast<unsigned char>(out[i]))) return std::nullopt;
    out[i] = upperAscii(out[i]);
  }
  return out;
}

}  // namespace

std::size_t SystemLogHash::operator()(const SystemLog& log) const {
  std::size_t seed = std::hash<int>{}(static_cast<int>(log.severity));
  combine(seed, std::hash<std::string>{}(log.message));
  // A missing component mixes in a fixed number in place of a text's hash.
  combine(seed, log.component ? std::hash<std::string>{}(*log.component) : 0x51ed);
  combine(seed, std::hash<double>{}(log.timestamp));
  combine(seed, std::hash<std::string>{}(log.uuid));
  return seed;
}

nlohmann::ordered_json toJson(const SystemLog& log) {
  nlohmann::ordered_json out;
  out["severity"] = std::string(toString(log.severity));
  out["message"] = log.message;
  out["timestamp"] = log.timestamp;
  out["uuid"] = log.uuid;
  if (log.component) out["component"] = *log.component;
  return out;
}

std::optional<SystemLog> systemLogFromJson(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  auto field = [&](const char* key) -> const nlohmann::json* {
    auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
  };
  const auto* severity = field("severity");
  const auto* message = field("message");
  const auto* timestamp = field("timestamp");
  const auto* uuid = field("uuid");
  const auto* component = field("component");
  if (!severity || !severity->is_string() || !message || !message->is_string() || !timestamp ||
      !timestamp->is_number() || !uuid || !uuid->is_string())
    return std::nullopt;
  // A null component reads as none, like an absent key, but another type such as the number 5
  // rejects the entry.
  if (component && !component->is_string() && !component->is_null()) return std::nullopt;
  auto level = logLevelFromString(severity->get<std::string>());
  // Upper-casing makes two spellings of one uuid that differ only in case end up as the same text.
  auto id = normalisedUuid(uuid->get<std::string>());
  if (!level || !id) return std::nullopt;
  SystemLog log{*level, message->get<std::string>(), std::nullopt, timestamp->get<double>(), *id};
  if (component && component->is_string()) log.component = component->get<std::string>();
  return log;
}

std::string encodeSystemLogs(const std::vector<SystemLog>& logs) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const auto& log : logs) array.push_back(toJson(log));
  // Without the replace handler, dump() would throw on a message that is not valid UTF-8. The
  // indent of -1 keeps the array on one line.
  return array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<DecodedSystemLogs> decodeSystemLogs(std::string_view text) {
  // The false turns exceptions off, so malformed text comes back as a discarded value.
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_array()) return std::nullopt;
  DecodedSystemLogs decoded;
  decoded.logs.reserve(parsed.size());
  for (const auto& entry : parsed) {
    // Of three entries with one lacking its uuid, two are kept and skipped grows by 1.
    if (auto log = systemLogFromJson(entry)) decoded.logs.push_back(std::move(*log));
    else ++decoded.skipped;
  }
  return decoded;
}

}  // namespace oblanto
