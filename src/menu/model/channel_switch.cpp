/*
 * Compares the list positions of two channels to choose the side new rows enter from.
 */
#include "menu/model/channel_switch.h"

#include <algorithm>

namespace oblanto {

namespace {
long positionOf(const std::vector<const PlayNode*>& items, const PlayNode* node) {
  const auto it = std::find(items.begin(), items.end(), node);
  return it == items.end() ? 0 : it - items.begin();
}
}  // namespace

double channelSwitchOffset(const std::vector<const PlayNode*>& items, const PlayNode* tapped, const PlayNode* shown) {
  // Shown at 2, tapped at 0: 2 < 0 fails, giving -50.
  return positionOf(items, shown) < positionOf(items, tapped) ? 50.0 : -50.0;
}

}  // namespace oblanto
