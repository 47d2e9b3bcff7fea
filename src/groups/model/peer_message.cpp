#include "groups/model/peer_message.h"

#include "base/text.h"

namespace oblanto {

std::variant<PeerMessage, PeerMessageFault> readPeerMessage(std::string_view bytes) {
  nlohmann::json value = nlohmann::json::parse(bytes, nullptr, false);
  if (value.is_discarded()) return PeerMessageFault::notJson;
  if (!value.is_object()) return PeerMessageFault::notObject;
  PeerMessage message;
  if (auto it = value.find("method"); it != value.end() && it->is_string()) message.method = it->get<std::string>();
  message.keys = nlohmann::json::object();
  for (auto it = value.begin(); it != value.end(); ++it) message.keys[lowerAscii(it.key())] = it.value();
  message.sent = std::move(value);
  return message;
}

nlohmann::json flingoReply(const nlohmann::json& sent, bool inContainer, const FlingoData& record) {
  nlohmann::json reply = sent;
  // The peer secret is the sender's proof, never sent back.
  for (auto it = reply.begin(); it != reply.end();) {
    if (lowerAscii(it.key()) == "secret") it = reply.erase(it);
    else ++it;
  }
  reply["inContainer"] = inContainer;
  reply["id"] = record.id;
  reply["x"] = record.x;
  reply["y"] = record.y;
  reply["width"] = record.width;
  reply["height"] = record.height;
  return reply;
}

}  // namespace oblanto
