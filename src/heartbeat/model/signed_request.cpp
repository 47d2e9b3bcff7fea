#include "heartbeat/model/signed_request.h"

#include "base/encoding.h"
#include "base/text.h"

namespace oblanto {

std::optional<std::string> serializePayload(const nlohmann::json& payload, std::string* error) {
  // A text that is not UTF-8 must not silence the heartbeat: it goes out with U+FFFD in place of
  // the bad bytes (the entry points make texts valid already; this is the last line).
  try {
    return payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}

std::optional<SignedBody> buildSignedRequest(const std::string& login, const std::string& payloadText,
                                             const Signer& sign) {
  auto signature = sign(payloadText);
  if (!signature) return std::nullopt;
  return SignedBody{{"login", validUtf8(login)}, {"payload", payloadText}, {"signature", encodeBase64(*signature)}};
}

nlohmann::json toJson(const SignedBody& body) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [key, value] : body) out[key] = value;
  return out;
}

nlohmann::json makeHeartbeatObject(const HeartbeatContent& content) {
  nlohmann::json object = content.monitoring.is_object() ? content.monitoring : nlohmann::json::object();
  object["tasks"] = content.tasks.is_object() ? content.tasks : nlohmann::json::object();
  if (content.logs) object["log"] = *content.logs;
  else object.erase("log");
  object["delta"] = content.delta;
  return object;
}

std::optional<HeartbeatBody> buildHeartbeatBody(const std::string& login, const std::optional<std::string>& publicKey,
                                                const nlohmann::json& heartbeatObject, const Signer& sign,
                                                std::string* serializeError) {
  try {
    auto text = serializePayload(heartbeatObject, serializeError);
    if (!text) return std::nullopt;
    auto signature = sign(*text);
    if (!signature) return std::nullopt;
    HeartbeatBody body;
    body.fields["login"] = validUtf8(login);
    if (publicKey) body.fields["public_key"] = validUtf8(*publicKey);
    body.fields["signature"] = encodeBase64(*signature);
    body.heartbeatBytes = text->size();
    body.fields["heartbeat"] = std::move(*text);
    return body;
  } catch (const std::exception& e) {  // out of memory, a signer that throws: no body this beat
    if (serializeError) *serializeError = e.what();
    return std::nullopt;
  }
}

}  // namespace oblanto
