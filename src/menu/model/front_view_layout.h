#pragma once

// Where the player's front view lies and what the drag on the hand-over settings panel does, as
// pure functions of the settings and the window.

#include <optional>

namespace oblanto {

struct VisibleAreaInputs {
  bool fullscreen = true;             // "display_0_isFullscreen"
  std::optional<double> windowWidth;  // the window's content bounds in points; none without one
  std::optional<double> windowHeight;
  double rotation = 0;  // "display_0_rotation"; 90 and 270 swap the window's sides
  double scale = 1;     // the main screen's; 1 when it is not a positive number
  double originX = 0;   // "display_0_origin_x", pixels
  double originY = 0;   // "display_0_origin_y", pixels
};

// The part of a content area of w × h points that lies inside the window: its centre, measured
// from the content area's own origin, and its size (never below 0).
struct VisibleArea {
  double centerX = 0;
  double centerY = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const VisibleArea&, const VisibleArea&) = default;
};

// None in full screen or without a window: the front view then fills the content area.
std::optional<VisibleArea> visibleArea(double w, double h, const VisibleAreaInputs& in);

// A vertical drag on the settings panel, once it ends: 50 points or more down shows the panel
// (only while "enableFlingoSelection" is on), 50 or more up hides it, anything else does nothing.
enum class SettingsPanelDrag { none, show, hide };
SettingsPanelDrag settingsPanelDrag(double dy, bool enableFlingoSelection);

}  // namespace oblanto
