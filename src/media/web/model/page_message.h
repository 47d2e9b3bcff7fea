#pragma once

// The text messages a page posts to the player's "tarvish" handler. A body is split at every "#"
// (empty parts stay parts); the kinds are tested in a fixed order, so "flingoSelection#..." is never
// taken for a hand-over.

#include <optional>
#include <string>
#include <variant>

#include "components/model/flingo_kinds.h"

namespace oblanto {

// The kind of that exact name ("website", "image", "video", "document", "camera", "line");
// website for any other name.
FlingoType flingoTypeNamed(const std::string& name);

// "flingoSelection#<address>#<container>"
struct FlingoSelectionMessage {
  std::string address;
  std::string container;
};
// "flingo#<type>#<url>#<base64 data>#<target address>"
struct FlingoMessage {
  std::string typeName;
  FlingoType type = FlingoType::website;
  std::string urlText;              // the part as sent, also when empty
  std::optional<std::string> url;   // none when empty
  std::optional<std::string> data;  // decoded bytes; none when empty or not base64
  std::string target;               // empty: the selected screen
};
// "clearFlingo#<address>"; an empty address is the selected screen.
struct ClearFlingoMessage {
  std::optional<std::string> address;
};
struct TextfieldClickMessage {};
// "next" or "next#false"
struct NextMessage {
  bool manual = true;
};
// A known kind with the wrong number of parts: dropped without a log.
struct MalformedMessage {};
struct UnknownMessage {};

using PageMessage = std::variant<FlingoSelectionMessage, FlingoMessage, ClearFlingoMessage, TextfieldClickMessage,
                                 NextMessage, MalformedMessage, UnknownMessage>;

PageMessage parsePageMessage(const std::string& body);

}  // namespace oblanto
