/*
 * Stateless arithmetic and small decisions behind the remote's tiles and bars. The caller keeps
 * what lasts between steps, such as the drag's reference point and the last magnification, and
 * passes a pinch through clampedMagnitude before pinchTile applies it.
 */
#include "groups/drawing/model/remote_tiles.h"

#include <algorithm>
#include <cmath>

namespace oblanto {

void toggleFullArea(TilePlacement& p) {
  if (p.width == 1.0 && p.height == 1.0 && p.x == 0.0 && p.y == 0.0) {
    p.width = 0.3;
    p.height = 0.3;
    p.x = 0.35;
    p.y = 0.35;
  } else {
    p.width = 1;
    p.height = 1;
    p.x = 0;
    p.y = 0;
  }
}

bool dragTile(TilePlacement& p, double areaWidth, double areaHeight, double refX, double refY, double x, double y) {
  if (!(areaWidth > 0) || !(areaHeight > 0)) return false;
  if (x < 0 || y < 0 || x > areaWidth || y > areaHeight) return false;
  p.x += (x - refX) / areaWidth;
  p.y += (y - refY) / areaHeight;
  return true;
}

double clampedMagnitude(const TilePlacement& p, double m, double last, double minSize, double maxSize) {
  if (!(last > 0) || !std::isfinite(m)) return last;
  const double w = p.width * m / last, h = p.height * m / last;
  double f = m / last;
  // With width 0.5, height 0.25, last 1, m 3 and maxSize 1, w is 1.5, so f becomes 1 / 0.5 and the
  // result is 2.
  if (w > maxSize) f = maxSize / p.width;
  else if (h > maxSize) f = maxSize / p.height;
  if (h > w && w < minSize) f = minSize / p.width;
  if (h <= w && h < minSize) f = minSize / p.height;
  return f * last;
}

void pinchTile(TilePlacement& p, double m, double last) {
  if (!(last > 0)) return;
  const double f = m / last;
  if (!std::isfinite(f) || !(f > 0)) return;
  // Half the change goes to the origin to hold the centre: width 0.4 at x 0.3 scaled by 1.5
  // becomes width 0.6 at x 0.2.
  p.x += (p.width - p.width * f) / 2;
  p.y += (p.height - p.height * f) / 2;
  p.width *= f;
  p.height *= f;
}

char16_t volumeGlyph(double v) {
  if (v > 0.75) return 0xE414;
  if (v > 0.5) return 0xE413;
  if (v > 0.25) return 0xE412;
  if (v == 0 || v == -1) return 0xE410;
  return 0xE411;
}

double sliderVolume(double startingValue, double dragX, double sliderWidth) {
  if (!(sliderWidth > 0)) return std::clamp(startingValue, 0.0, 1.0);
  const double v = startingValue + dragX / sliderWidth;
  // std::clamp would let NaN through, hence the separate test.
  return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
}

double cornerRadius(double radius, double width, double height) {
  return std::max(0.0, std::min({radius, height / 2, width / 2}));
}

WithdrawTap withdrawTap(bool minimized, bool hasSelection) {
  return !minimized && hasSelection ? WithdrawTap::withdrawSelection : WithdrawTap::clearAllAndClose;
}

bool playsAndPauses(std::optional<FlingoType> type) { return type == FlingoType::video; }

bool skips(std::optional<FlingoType> type) { return type == FlingoType::video || type == FlingoType::document; }

}  // namespace oblanto
