#pragma once

#include <optional>
#include <string>

namespace oblanto {

// The width of the remote's settings panel on an area of w × h points.
double settingsPanelWidth(double w, double h);

// What a press on a row of the screen list does, given the ip of the selected screen.
struct RowPress {
  // Clear what was handed over to the screen selected before.
  bool clearOld = false;
  // The screen to select: the row's ip, or none to deselect.
  std::optional<std::string> select;
  bool closePanel = false;
};
// `onGlyph`: the tap landed on the row's type glyph, which never closes the panel.
RowPress pressRow(const std::optional<std::string>& selectedIp, const std::string& rowIp, bool onGlyph);

}  // namespace oblanto
