/*
 * Turns the bit flags of a display reconfiguration into one line of report text, by searching a
 * table from top to bottom.
 */
#include "app/model/display_change.h"

#include <array>
#include <utility>

namespace oblanto {

std::optional<std::string> displayChangeText(std::uint32_t flags) {
  using namespace display_change;
  if (flags & kBeginConfiguration) return std::nullopt;
  static constexpr std::array<std::pair<std::uint32_t, const char*>, 9> kTexts{{
      {kAdd, "screen (re-)connected"},
      {kRemove, "screen dis-connected"},
      {kEnabled, "screen en-abled"},
      {kDisabled, "screen dis-abled"},
      {kMirror, "display is now mirroring"},
      {kUnMirror, "display is not mirroring anymore"},
      {kMoved, "display arrangement changed"},
      {kSetMode, "display mode changed (resolution, refreshrate)"},
      {kSetMain, "display is main display now"},
  }};
  // The table's order decides when several bits are set: kAdd together with kMoved gives the
  // connected text, and the move goes unreported.
  for (const auto& [flag, text] : kTexts) {
    if (flags & flag) return std::string(text);
  }
  return std::nullopt;
}

}  // namespace oblanto
