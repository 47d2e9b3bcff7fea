#pragma once

// One report for the management server, in the one JSON form that the saved file and the
// heartbeat share: {"severity", "message", "timestamp" (ms since 1970, fraction kept), "uuid"
// (upper case), "component" (left out when absent)}.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/logging/cloud_log.h"

namespace oblanto {

struct SystemLog {
  LogLevel severity = LogLevel::notice;
  std::string message;
  std::optional<std::string> component;
  double timestamp = 0;  // ms since 1970-01-01 UTC
  std::string uuid;

  friend bool operator==(const SystemLog&, const SystemLog&) = default;
};

struct SystemLogHash {
  std::size_t operator()(const SystemLog& log) const;
};

nlohmann::ordered_json toJson(const SystemLog& log);
// None when a required key is missing or of another type, or the severity is unknown.
std::optional<SystemLog> systemLogFromJson(const nlohmann::json& value);

// A compact JSON array, in order.
std::string encodeSystemLogs(const std::vector<SystemLog>& logs);

struct DecodedSystemLogs {
  std::vector<SystemLog> logs;
  std::size_t skipped = 0;  // entries that were no valid record
};
// None when the text is no JSON array; a bad entry costs only itself.
std::optional<DecodedSystemLogs> decodeSystemLogs(std::string_view text);

}  // namespace oblanto
