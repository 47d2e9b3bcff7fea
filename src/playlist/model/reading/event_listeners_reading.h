#pragma once

#include <optional>
#include <string>

#include "playlist/model/content/event_listeners.h"
#include "playlist/model/reading/keyed_node.h"

namespace oblanto {

// The error line of a node whose "eventlisteners" cannot be read.
void reportUnreadableListeners(const std::string& owner, const PlaylistException& error);

// The "eventlisteners" of the node `owner` names (`node` a KeyedNode or the record's fields). A
// record that fails to decode leaves the node without listeners, with one error line naming the
// node and what failed.
template <typename Node>
std::optional<EventListeners> readEventListeners(const Node& node, const std::string& owner) {
  try {
    return node.template optional<EventListeners>("eventlisteners");
  } catch (const PlaylistException& error) {
    reportUnreadableListeners(owner, error);
    return std::nullopt;
  }
}

}  // namespace oblanto
