#pragma once

// The management server's answer to a heartbeat. Its payload travels as a JSON text that is
// decoded on its own; the exact bytes of that text are kept, since the server's signature covers
// them. Absent or null keys give no value (never a default); a key of the wrong JSON type fails
// the whole answer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "heartbeat/model/decoded_message.h"

namespace oblanto {

struct HeartbeatPayload {
  std::optional<std::int64_t> registrationStatus;   // "registration_status"
  std::optional<double> heartbeatFrequency;         // "heartbeat_frequency", seconds
  std::optional<std::string> timezone;              // "timezone"
  std::optional<std::string> name;                  // "name"
  std::optional<double> lat;                        // "lat"
  std::optional<double> lng;                        // "lng"
  std::optional<std::vector<std::string>> displaygroups;
  std::optional<std::vector<std::string>> playergroups;
  std::optional<std::vector<std::string>> contentgroups;
  std::optional<std::string> fallback;              // "fallback"
  // "tasks": required; each element a JSON object, kept as it came for the task decoder.
  std::vector<nlohmann::json> tasks;
};

struct HeartbeatResponse {
  std::optional<std::string> signature;    // "signature", base64 text
  std::optional<std::string> payloadData;  // UTF-8 bytes of the "payload" text
  std::optional<HeartbeatPayload> payload;
  std::optional<std::string> error;        // "error", the server's error word
  std::optional<std::string> publicKey;    // "public_key", PEM text

  // Names the keys present and their sizes, never their values (payloads may hold credentials).
  std::string describeShape() const;
};

// The answer of "/1.0/pubkey".
struct CloudPublicKeyRespons {
  std::string pubkey;
};

DecodedMessage<HeartbeatPayload> decodeHeartbeatPayload(std::string_view bytes);
// Names the keys of a payload text and each task's type and uuid, never another value.
std::string describePayloadText(std::string_view bytes);
DecodedMessage<HeartbeatResponse> decodeHeartbeatResponse(std::string_view body);
DecodedMessage<CloudPublicKeyRespons> decodeCloudPublicKeyRespons(std::string_view body);

}  // namespace oblanto
