#pragma once

#include <optional>
#include <string>

#include "playlist/model/event_listeners.h"
#include "playlist/model/keyed_node.h"

namespace oblanto {

// The "eventlisteners" of the node `owner` names. A record that fails to decode leaves the node
// without listeners, with one error line naming the node and what failed.
std::optional<EventListeners> readEventListeners(const KeyedNode& node, const std::string& owner);

}  // namespace oblanto
