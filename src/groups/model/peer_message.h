#pragma once

// One JSON message a peer sent over the discovery listener: its "method" matched exactly, its
// other top-level keys read without regard to case, and the reply to a hand-over.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "playlist/model/content/flingo_data.h"

namespace oblanto {

struct PeerMessage {
  std::string method;   // "" when missing or not text
  nlohmann::json sent;  // the object as received
  nlohmann::json keys;  // the same with every top-level key lower-cased
};

enum class PeerMessageFault { notJson, notObject };

std::variant<PeerMessage, PeerMessageFault> readPeerMessage(std::string_view bytes);

// The reply to "flingo": the request as sent, without its "secret", with the placement chosen.
nlohmann::json flingoReply(const nlohmann::json& sent, bool inContainer, const FlingoData& record);

}  // namespace oblanto
