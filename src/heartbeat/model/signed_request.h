#pragma once

// The one signed form of the player's requests to its management server: a JSON object of texts
// {"login", "payload", "signature"}. The payload object is serialised once; those exact bytes are
// both sent and signed (RSA PKCS#1 v1.5, SHA-512, standard base64).

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace oblanto {

// Text fields of a signed request, by name.
using SignedBody = std::map<std::string, std::string>;

// Signs bytes with the player's private key; none when no signature can be made.
using Signer = std::function<std::optional<std::string>(std::string_view bytes)>;

// Compact JSON with the writer's default escaping; none (with the reason) when the value holds
// text that is not UTF-8.
std::optional<std::string> serializePayload(const nlohmann::json& payload, std::string* error = nullptr);

// {"login", "payload", "signature"} over a payload text as it is; none when signing fails.
std::optional<SignedBody> buildSignedRequest(const std::string& login, const std::string& payloadText,
                                             const Signer& sign);

// The body as the JSON object that a JSON POST sends.
nlohmann::json toJson(const SignedBody& body);

// What one heartbeat carries besides the signature.
struct HeartbeatContent {
  nlohmann::json monitoring = nlohmann::json::object();  // the changed values, "timenow" included
  nlohmann::json tasks = nlohmann::json::object();       // uuid -> task record
  std::optional<nlohmann::json> logs;                    // array of system logs; absent when none
  bool delta = false;
};

// The inner heartbeat object: the monitoring keys, "tasks", "log" (when there are logs), "delta".
nlohmann::json makeHeartbeatObject(const HeartbeatContent& content);

struct HeartbeatBody {
  SignedBody fields;          // "login", "public_key" (when known), "heartbeat", "signature"
  std::size_t heartbeatBytes = 0;
};

// Serialises and signs the heartbeat object; none when either fails (logged as the caller says).
std::optional<HeartbeatBody> buildHeartbeatBody(const std::string& login, const std::optional<std::string>& publicKey,
                                                const nlohmann::json& heartbeatObject, const Signer& sign,
                                                std::string* serializeError = nullptr);

}  // namespace oblanto
