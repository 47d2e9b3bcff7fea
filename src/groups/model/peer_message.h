#pragma once

// One JSON message a peer sent over the discovery listener: its "method" matched exactly, its
// other top-level keys read without regard to case, and the reply to a hand-over. A hand-over can
// carry a picture or film inline, so its text is read once and its values move on from there,
// never copied: the message holds each value once, and the reply takes them over.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "playlist/model/content/flingo_data.h"

namespace oblanto {

struct PeerMessage {
  std::string method;  // "" when missing or not text
  // Every top-level key lower-cased, with its value; of keys that differ only in case, the last
  // one sent wins.
  nlohmann::json keys;
  // The name as sent of each lower-cased key that was not sent lower-cased.
  std::map<std::string, std::string> names;
};

// Far beyond any real message (a drawn line holds some thousands of numbers): a message past them
// is refused before it is built, so that a peer cannot make the player build millions of values.
inline constexpr std::size_t kMaxPeerMessageValues = 200'000;  // keys, strings, numbers, arrays, objects
inline constexpr std::size_t kMaxPeerMessageDepth = 64;

enum class PeerMessageFault { notJson, notObject, tooComplex };

// The message's text moves in: a long string in it is kept in the text's own buffer. Any thread.
std::variant<PeerMessage, PeerMessageFault> readPeerMessage(std::string bytes);
// Any JSON text from a peer (a message, or the answer to one), read as a message is: within its
// bounds, its longest plain string moved rather than read character by character. Any thread.
std::variant<nlohmann::json, PeerMessageFault> readPeerJson(std::string bytes);

// A reply, and the members it sends as the base64 of bytes it shares rather than as its own text.
struct PeerReply {
  nlohmann::json json;
  std::map<std::string, std::shared_ptr<const std::vector<std::uint8_t>>> base64;
};

// The reply to "flingo": the request's keys as sent, without its "secret", with the placement
// chosen (the record's id, x, y, width and height). The message's values move into it, and an
// inline "data" that is exactly the base64 of `inlineBytes` is sent from those bytes.
PeerReply flingoReply(PeerMessage&& message, bool inContainer, const FlingoData& placement,
                      std::shared_ptr<const std::vector<std::uint8_t>> inlineBytes = {});

}  // namespace oblanto
