#pragma once

// Which positions of an order file concern this player, and their texts rendered for it.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ads/model/order_positions.h"

namespace oblanto {

// The groups the player belongs to: those the server assigns its display, and its player groups.
struct PlayerGroups {
  std::vector<std::string> displayGroups;
  std::vector<std::string> playerGroups;

  // The display groups followed by the player groups.
  std::vector<std::string> all() const;
};

// The positions, in file order, whose media is available and whose display or player groups meet
// the player's, and every later position with the id of one accepted. None without any group.
std::vector<std::shared_ptr<OrderPosition>> acceptPositions(const OrderPositions& orders, const PlayerGroups& groups,
                                                            const std::function<bool(OrderPosition&)>& available);

// Renders the ad tag, the media name and the media path of a position over the template values;
// a text that does not render stays as it is. A rendered path of a "media" position is taken
// only when a file is there inside the content root.
void renderPositionTexts(OrderPosition& position, const nlohmann::json& values,
                         const std::optional<std::filesystem::path>& contentRoot);

}  // namespace oblanto
