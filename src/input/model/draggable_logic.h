#pragma once

// The arithmetic of a draggable component: the drag with its flick momentum, the pinch with its
// zoom bounds, the twist, and the double tap that straightens, fills the screen or puts the
// component back. Positions are fractions of the area the component is placed in.

#include <vector>

namespace oblanto {

struct DragPlacement {
  float x = 0, y = 0, z = 0, width = 0, height = 0;
  double mirrorX = 0, mirrorY = 0;
  float zoom = 1;
  double rotation = 0;  // radians
  friend bool operator==(const DragPlacement&, const DragPlacement&) = default;
};

// One sample of a running drag, in points of the view, its time in seconds.
struct DragSample {
  double x = 0, y = 0;
  double predictedEndX = 0, predictedEndY = 0;
  double translationX = 0, translationY = 0;
  double time = 0;
};

class DraggableLogic {
 public:
  static constexpr double kDragMinimumDistance = 10;
  static constexpr double kPinchMinimumScaleChange = 0.01;
  static constexpr double kTwistMinimumAngle = 0.017453292519943295;  // 1 degree
  static constexpr double kFlickDistance = 25;
  static constexpr double kFlickRecency = 0.1;
  static constexpr double kDegreesPerRadian = 57.29577951308232;

  // True for the first change of a drag: the component comes to the front.
  bool dragChanged(const DragSample& sample);
  // Where the drag leaves the component: `dropped` at once (where the finger let go), then
  // `thrown` with the momentum spring. `dragFactor` is the momentum factor.
  struct DragEnd {
    DragPlacement dropped;
    DragPlacement thrown;
  };
  DragEnd dragEnded(const DragSample& final, DragPlacement placement, double areaWidth, double areaHeight,
                    double dragFactor);

  // `scale` is the magnification since the pinch began.
  float pinchChanged(double scale, const DragPlacement& placement) const;
  float pinchEnded(double scale, const DragPlacement& placement);
  // `angle` (radians) is the rotation since the twist began.
  double twistChanged(double angle) const { return rotationLevel_ + angle; }
  double twistEnded(double angle);

  // `configured` is the placement the playlist gives the component.
  DragPlacement doubleTapped(const DragPlacement& placement, const DragPlacement& configured);

  double zoomLevel() const { return zoomLevel_; }
  double rotationLevel() const { return rotationLevel_; }
  bool dragging() const { return !samples_.empty(); }

 private:
  float boundedZoom(double scale, const DragPlacement& placement) const;

  double zoomLevel_ = 1.0;
  double rotationLevel_ = 0;
  std::vector<DragSample> samples_;
};

// Zoom 1 and the placement fitted into the unit square, centred, its aspect ratio kept.
DragPlacement aspectFitUnitSquare(DragPlacement placement);

}  // namespace oblanto
