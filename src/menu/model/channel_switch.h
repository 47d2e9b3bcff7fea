#pragma once

// The sideways slide with which a channel menu's rows switch to a tapped channel.

#include <vector>

#include "playback/model/play_node.h"

namespace oblanto {

// The horizontal offset the new rows enter from: +50 when the tapped channel lies after the one
// shown, else -50 (also for the one shown itself). A channel not among `items` counts as the first.
double channelSwitchOffset(const std::vector<const PlayNode*>& items, const PlayNode* tapped, const PlayNode* shown);

// The delay between the tap and the switch, in milliseconds.
inline constexpr int kChannelSwitchDelayMs = 400;

}  // namespace oblanto
