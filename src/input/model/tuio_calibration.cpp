/*
 * Maps a normalised point into the configured touch area, which is worked out anew for each point.
 */
#include "input/model/tuio_calibration.h"

#include <cmath>

namespace oblanto {

CalibrationRect inputFrame(const TouchGeometry& g, const TouchCalibration& c) {
  // A setting that is not finite counts as 0. With a player width of 1920, x 0.1 and width -0.5
  // give left 192 and width 960.
  auto number = [](double v) { return std::isfinite(v) ? v : 0.0; };
  const double w = std::fabs(number(c.width));
  const double h = std::fabs(number(c.height));
  return {g.width * number(c.x), g.height * number(c.y), w == 0 ? g.width : g.width * w,
          h == 0 ? g.height : g.height * h};
}

ScreenPoint screenPosition(const TuioPoint& point, const TouchGeometry& geometry, const TouchCalibration& calibration) {
  const CalibrationRect r = inputFrame(geometry, calibration);
  return {r.left + r.width * static_cast<double>(point.xpos()), r.top + r.height * static_cast<double>(point.ypos())};
}

}  // namespace oblanto
