/*
 * Turns drag, pinch, twist and double-tap input into placements whose positions and sizes are
 * fractions of the area. Drag samples collect from the first dragChanged until dragEnded uses and
 * clears them. The zoom and rotation levels outlast a gesture, so the next one continues from
 * them.
 */
#include "input/model/draggable_logic.h"

#include <algorithm>
#include <cmath>

namespace oblanto {

// True for the first sample of a drag, as dragEnded leaves the list empty.
bool DraggableLogic::dragChanged(const DragSample& sample) {
  const bool first = samples_.empty();
  samples_.push_back(sample);
  return first;
}

DraggableLogic::DragEnd DraggableLogic::dragEnded(const DragSample& final, DragPlacement placement, double areaWidth,
                                                  double areaHeight, double dragFactor) {
  samples_.push_back(final);
  // The search runs from the newest sample back for a recent flick, so a fast move just before
  // release still throws the item. Without one, the final sample's own prediction sets the throw.
  const DragSample* chosen = &final;
  for (auto it = samples_.rbegin(); it != samples_.rend(); ++it) {
    const bool flick = std::abs(it->predictedEndX - it->x) > kFlickDistance ||
                       std::abs(it->predictedEndY - it->y) > kFlickDistance;
    if (flick && final.time - it->time < kFlickRecency) {
      chosen = &*it;
      break;
    }
  }
  const double mx = dragFactor * (chosen->predictedEndX - chosen->x);
  const double my = dragFactor * (chosen->predictedEndY - chosen->y);
  // An area without size counts as 1, which avoids dividing by zero.
  const double w = areaWidth > 0 ? areaWidth : 1;
  const double h = areaHeight > 0 ? areaHeight : 1;
  DragEnd end;
  placement.x += static_cast<float>(final.translationX / w);
  placement.y += static_cast<float>(final.translationY / h);
  // The throw is added on top of the drop: with a width of 1000, a translation of 100 moves x by
  // 0.1 before the throw adds its part.
  end.dropped = placement;
  placement.x += static_cast<float>(mx / w);
  placement.y += static_cast<float>(my / h);
  end.thrown = placement;
  samples_.clear();
  return end;
}

// Keeps the longer side at 2 or less and the shorter at 0.1 or more. For 0.5 by 0.25 the zoom
// stays within 0.4 and 4; if the limits cross, the upper one wins.
float DraggableLogic::boundedZoom(double scale, const DragPlacement& p) const {
  const double largest = 2.0 / std::max(p.width, p.height);
  const double smallest = 0.1 / std::min(p.width, p.height);
  return static_cast<float>(std::min(largest, std::max(smallest, std::abs(scale) * zoomLevel_)));
}

float DraggableLogic::pinchChanged(double scale, const DragPlacement& placement) const {
  return boundedZoom(scale, placement);
}

float DraggableLogic::pinchEnded(double scale, const DragPlacement& placement) {
  const float zoom = boundedZoom(scale, placement);
  zoomLevel_ = std::abs(scale) * zoomLevel_;
  return zoom;
}

double DraggableLogic::twistEnded(double angle) {
  rotationLevel_ += angle;
  return rotationLevel_;
}

DragPlacement DraggableLogic::doubleTapped(const DragPlacement& placement, const DragPlacement& configured) {
  double r = std::fmod(placement.rotation * kDegreesPerRadian, 360.0);
  if (r == 0) {
    // When upright and neither zoomed side is exactly 1, the item is fitted to the area. The fit
    // makes one side 1, so the next double tap takes the reset below.
    if (placement.width * placement.zoom != 1.0f && placement.height * placement.zoom != 1.0f)
      return aspectFitUnitSquare(placement);
    DragPlacement reset = placement;
    reset.x = configured.x;
    reset.y = configured.y;
    reset.width = configured.width;
    reset.height = configured.height;
    reset.z = 0;
    reset.mirrorX = 0;
    reset.mirrorY = 0;
    reset.zoom = 1;
    reset.rotation = 0;
    return reset;
  }
  // Folds the angle to the shorter way round: 270 degrees becomes -90, so the item turns on to 360
  // instead of back to 0.
  if (r > 180) {
    r -= 360;
  } else if (r < -180) {
    r += 360;
  }
  DragPlacement straight = placement;
  straight.rotation -= r * 0.017453292519943295;
  // Keeps the next twist starting from the straightened angle.
  rotationLevel_ = straight.rotation;
  return straight;
}

DragPlacement aspectFitUnitSquare(DragPlacement p) {
  p.zoom = 1;
  if (p.height < p.width) {
    p.height = p.height / p.width;
    p.width = 1;
    p.x = 0;
    p.y = (1 - p.height) / 2;
  } else {
    p.width = p.width / p.height;
    p.height = 1;
    p.x = (1 - p.width) / 2;
    p.y = 0;
  }
  return p;
}

}  // namespace oblanto
