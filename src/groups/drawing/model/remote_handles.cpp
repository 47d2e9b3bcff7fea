/*
 * Turns one increment of a corner drag into a new placement of a tile. The increment is first
 * converted from drawn points to fractions of the peer's area; then the new height and after it
 * the new width are tested before anything is written, so a step either applies in full or only
 * switches the corner and a mirror factor.
 */
#include "groups/drawing/model/remote_handles.h"

#include "base/logging/log.h"

namespace oblanto {
namespace {

double toggled(double factor) { return factor == 1 ? 0 : 1; }

}  // namespace

HandleStep handleDrag(TilePlacement& p, ResizePoint& mode, double geometryWidth, double geometryHeight, double valueX,
                      double valueY) {
  if (geometryWidth == 0 || geometryHeight == 0 || p.width == 0 || p.height == 0) return HandleStep::ignored;
  // A tile of width 0.5 drawn 200 points wide makes the full area 400 points, so a valueX of 20
  // gives a vx of 0.05.
  const double vx = valueX / (geometryWidth / p.width);
  const double vy = valueY / (geometryHeight / p.height);
  LOG_DEBUG("Point Position {:f} {:f} {:f} {:f} {:f} {:f}", vx, vy, p.x - vx, p.y - vy, p.width + vx, p.height + vy);
  const bool top = mode == ResizePoint::topLeft || mode == ResizePoint::topRight;
  const bool left = mode == ResizePoint::topLeft || mode == ResizePoint::bottomLeft;
  const double newHeight = top ? p.height + vy : p.height - vy;
  if (!(newHeight > 0)) {
    mode = top ? (left ? ResizePoint::bottomLeft : ResizePoint::bottomRight)
               : (left ? ResizePoint::topLeft : ResizePoint::topRight);
    p.mirror.width = toggled(p.mirror.width);
    return HandleStep::flipped;
  }
  const double newWidth = left ? p.width + vx : p.width - vx;
  if (!(newWidth > 0)) {
    mode = left ? (top ? ResizePoint::topRight : ResizePoint::bottomRight)
                : (top ? ResizePoint::topLeft : ResizePoint::bottomLeft);
    p.mirror.height = toggled(p.mirror.height);
    return HandleStep::flipped;
  }
  if (left) p.x -= vx;
  if (top) p.y -= vy;
  p.width = newWidth;
  p.height = newHeight;
  return HandleStep::resized;
}

}  // namespace oblanto
