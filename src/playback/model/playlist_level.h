#pragma once

#include <optional>

namespace oblanto {

// The level of a playlist node and the end behaviour of its timing, as the walk reads them.
// The raw values are an external form (the local API passes a level as its integer).
enum class PlaylistLevel { content = 0, slide = 1, timeline = 2, program = 3, channel = 4, root = 5 };

inline constexpr int rawValue(PlaylistLevel level) { return static_cast<int>(level); }
inline constexpr std::optional<PlaylistLevel> playlistLevelFromRaw(int raw) {
  if (raw < 0 || raw > 5) return std::nullopt;
  return static_cast<PlaylistLevel>(raw);
}

enum class PlaybackType { next, once, loop, nostart };

}  // namespace oblanto
