/*
 * Reads a peer's text into a PeerMessage with lower-cased keys, and turns that message into the
 * reply to a hand-over. readPeerMessage adds the object check and the key folding to what
 * readPeerJson reads; flingoReply then gives each key back its sent spelling through names. Both
 * steps move the values on, so a message can be answered only once.
 */
#include "groups/model/peer_message.h"

#include <utility>

#include "base/bounded_json.h"
#include "base/encoding.h"
#include "base/text.h"

namespace oblanto {

using nlohmann::json;

std::variant<json, PeerMessageFault> readPeerJson(std::string bytes) {
  auto read = readBoundedJson(std::move(bytes), JsonBounds{kMaxPeerMessageValues, kMaxPeerMessageDepth});
  if (auto* fault = std::get_if<JsonReadFault>(&read))
    return *fault == JsonReadFault::tooComplex ? PeerMessageFault::tooComplex : PeerMessageFault::notJson;
  return std::move(std::get<json>(read));
}

std::variant<PeerMessage, PeerMessageFault> readPeerMessage(std::string bytes) {
  auto read = readPeerJson(std::move(bytes));
  if (auto* fault = std::get_if<PeerMessageFault>(&read)) return *fault;
  json& value = std::get<json>(read);
  if (!value.is_object()) return PeerMessageFault::notObject;
  PeerMessage message;
  // Read before the loop below moves the values away, and by exact name: a "Method" key leaves it
  // empty.
  if (auto it = value.find("method"); it != value.end() && it->is_string()) message.method = it->get<std::string>();
  message.keys = json::object();
  for (auto it = value.begin(); it != value.end(); ++it) {
    std::string lower = lowerAscii(it.key());
    if (lower == it.key()) {
      message.names.erase(lower);  // an earlier spelling of it lost
      message.keys[std::move(lower)] = std::move(it.value());
      continue;
    }
    // "Position" is stored under "position", with names["position"] = "Position". The key is
    // copied here because the next line moves it.
    message.keys[lower] = std::move(it.value());
    message.names[std::move(lower)] = it.key();
  }
  return message;
}

PeerReply flingoReply(PeerMessage&& message, bool inContainer, const FlingoData& placement,
                      std::shared_ptr<const std::vector<std::uint8_t>> inlineBytes) {
  PeerReply out;
  json& reply = out.json;
  reply = json::object();
  for (auto it = message.keys.begin(); it != message.keys.end(); ++it) {
    // The peer secret is the sender's proof, never sent back.
    if (it.key() == "secret") continue;
    const auto name = message.names.find(it.key());
    const std::string& sentAs = name != message.names.end() ? name->second : it.key();
    if (it.key() == "data" && inlineBytes && it->is_string() &&
        isBase64Of(it->get_ref<const std::string&>(), *inlineBytes)) {
      // The text goes now; the reply sends the same text from the bytes the layer holds anyway.
      reply[sentAs] = nullptr;
      // The null above only holds the key's place: ReplyText finds the same key here and writes
      // the base64 of the bytes instead.
      out.base64[sentAs] = inlineBytes;
      continue;
    }
    reply[sentAs] = std::move(it.value());
  }
  message.keys = json::object();
  // Set after the request's own keys, so that the chosen placement replaces an "id" or "x" sent
  // with the same spelling.
  reply["inContainer"] = inContainer;
  reply["id"] = placement.id;
  reply["x"] = placement.x;
  reply["y"] = placement.y;
  reply["width"] = placement.width;
  reply["height"] = placement.height;
  return out;
}

}  // namespace oblanto
