#pragma once

// Where a TUIO point lies on the player: the touch area set by "input_x", "input_y",
// "input_width" and "input_height" (fractions of the player's size; a width or height of 0 is
// the whole size, a negative one counts by its magnitude), nothing clamped or mirrored.

#include "input/model/tuio_container.h"

namespace oblanto {

struct ScreenPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

struct TouchGeometry {
  double width = 0;
  double height = 0;
};

// The four settings as read.
struct TouchCalibration {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

struct CalibrationRect {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
};

CalibrationRect inputFrame(const TouchGeometry& geometry, const TouchCalibration& calibration);
ScreenPoint screenPosition(const TuioPoint& point, const TouchGeometry& geometry, const TouchCalibration& calibration);

}  // namespace oblanto
