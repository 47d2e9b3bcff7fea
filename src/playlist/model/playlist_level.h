#pragma once

// The level of a playlist node. The integers are also the level parameter of the local HTTP API.

#include <optional>

namespace oblanto::playlist {

enum class PlaylistLevel : int { content = 0, slide = 1, timeline = 2, program = 3, channel = 4, root = 5 };

inline std::optional<PlaylistLevel> playlistLevelFromInt(int value) {
  if (value < 0 || value > 5) return std::nullopt;
  return static_cast<PlaylistLevel>(value);
}

}  // namespace oblanto::playlist
