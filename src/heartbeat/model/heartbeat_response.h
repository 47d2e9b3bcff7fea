#pragma once

// The management server's answer to a heartbeat. Its payload travels as a JSON text that is
// decoded on its own; the exact bytes of that text are kept, since the server's signature covers
// them. Absent or null keys give no value (never a default); a key of the wrong JSON type fails
// the whole answer.

#include <cstddef>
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

// A payload that a local program pushed, outside the signed heartbeat: its text is read once,
// within the bounds of a peer's message, so that no text makes the player build millions of
// values.
inline constexpr std::size_t kMaxPushedPayloadValues = 200'000;  // keys, strings, numbers, arrays, objects
inline constexpr std::size_t kMaxPushedPayloadDepth = 64;
// The shape names at most this many keys and tasks, each name cut to kMaxShapeNameBytes.
inline constexpr std::size_t kMaxShapeEntries = 20;
inline constexpr std::size_t kMaxShapeNameBytes = 64;

struct PushedPayload {
  // The keys and each task's type and uuid, never another value (tasks may hold credentials),
  // in a line of bounded length; or the text's size and why it is no payload.
  std::string shape;
  DecodedMessage<HeartbeatPayload> payload;
};
PushedPayload readPushedPayload(std::string text);
DecodedMessage<HeartbeatResponse> decodeHeartbeatResponse(std::string_view body);
DecodedMessage<CloudPublicKeyRespons> decodeCloudPublicKeyRespons(std::string_view body);

}  // namespace oblanto
