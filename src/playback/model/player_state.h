#pragma once

#include <optional>
#include <string_view>

namespace oblanto {

// The playback mode, as monitoring reports it.
enum class PLAYER_STATE {
  HOMEPAGE,
  LASTPLAYED,
  MANUAL,
  STOP,
  SCHEDULER,
  ADSCHEDULER,
  HOMEPAGE_WEB,
  WEBCONTENT_IN_HOMEPAGE,
  SYNC,
  NONE,
};

// The wire text ("" for NONE).
std::string_view toString(PLAYER_STATE state);
std::optional<PLAYER_STATE> playerStateFromString(std::string_view text);
// The info-bar glyph as UTF-8 ("" for NONE).
std::string_view glyph(PLAYER_STATE state);

}  // namespace oblanto
