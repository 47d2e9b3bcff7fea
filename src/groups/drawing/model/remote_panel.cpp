/*
 * Computes the settings panel's width, capped at 310 points, and decides what a press on a screen
 * row changes.
 */
#include "groups/drawing/model/remote_panel.h"

#include <algorithm>

namespace oblanto {

double settingsPanelWidth(double w, double h) { return std::min({w * 0.95, h * 0.475, 310.0}); }

RowPress pressRow(const std::optional<std::string>& selectedIp, const std::string& rowIp, bool onGlyph) {
  if (selectedIp == rowIp) return {};
  return RowPress{selectedIp.has_value(), rowIp, !onGlyph};
}

}  // namespace oblanto
