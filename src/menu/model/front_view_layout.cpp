/*
 * Pure geometry and a threshold test for the front view: the window's sides and origin are first
 * brought to the content area's orientation and unit, then the two rectangles are intersected axis
 * by axis.
 */
#include "menu/model/front_view_layout.h"

#include <algorithm>
#include <cmath>

namespace oblanto {
namespace {
double finiteOr(double value, double fallback) { return std::isfinite(value) ? value : fallback; }
}  // namespace

std::optional<VisibleArea> visibleArea(double w, double h, const VisibleAreaInputs& in) {
  if (in.fullscreen) return std::nullopt;
  if (!in.windowWidth || !in.windowHeight) return std::nullopt;
  const bool turned = in.rotation == 90 || in.rotation == 270;
  const double limitX = turned ? *in.windowHeight : *in.windowWidth;
  const double limitY = turned ? *in.windowWidth : *in.windowHeight;
  const double s = std::isfinite(in.scale) && in.scale > 0 ? in.scale : 1;
  // The origin comes in pixels while w, h and the window are in points, so it is divided by the
  // scale before they meet.
  const double ox = finiteOr(in.originX, 0) / s;
  const double oy = finiteOr(in.originY, 0) / s;
  const double x2 = std::min(ox + w, limitX);
  const double y2 = std::min(oy + h, limitY);
  VisibleArea a;
  // A content area wholly outside the window leaves nothing visible, not a negative frame.
  a.width = std::max(0.0, x2 - std::max(ox, 0.0));
  a.height = std::max(0.0, y2 - std::max(oy, 0.0));
  // With w 1000 and ox -200 in a wide window, x2 is 800, the width 800 and the centre 600.
  a.centerX = x2 - a.width / 2 - ox;
  a.centerY = y2 - a.height / 2 - oy;
  return a;
}

SettingsPanelDrag settingsPanelDrag(double dy, bool enableFlingoSelection) {
  if (dy >= 50) return enableFlingoSelection ? SettingsPanelDrag::show : SettingsPanelDrag::none;
  if (dy <= -50) return SettingsPanelDrag::hide;
  return SettingsPanelDrag::none;
}

}  // namespace oblanto
