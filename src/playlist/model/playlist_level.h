#pragma once

// The level of a playlist node. The integers are also the level parameter of the local HTTP API.

#include <optional>

namespace oblanto {

enum class PlaylistLevel : int { content = 0, slide = 1, timeline = 2, program = 3, channel = 4, root = 5 };

// The level with this integer, or none (6 names no level).
constexpr std::optional<PlaylistLevel> playlistLevelFromInt(int value) {
  if (value < 0 || value > 5) return std::nullopt;
  return static_cast<PlaylistLevel>(value);
}

constexpr int rawValue(PlaylistLevel level) { return static_cast<int>(level); }

// One below (none below content) and one above (none above root).
constexpr std::optional<PlaylistLevel> levelBelow(PlaylistLevel level) { return playlistLevelFromInt(rawValue(level) - 1); }
constexpr std::optional<PlaylistLevel> levelAbove(PlaylistLevel level) { return playlistLevelFromInt(rawValue(level) + 1); }

}  // namespace oblanto
