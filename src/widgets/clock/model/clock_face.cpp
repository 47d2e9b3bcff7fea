/*
 * Computes the geometry and colours of the clock faces from a style and a frame size, in functions
 * without shared state. Sizes first pass through length, which turns NaN, infinite and negative
 * values into 0. clockFace fits the circle into the frame and dialMarks builds on it, while the
 * hands, cap and numerals need just a diameter.
 */
#include "widgets/clock/model/clock_face.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace oblanto {
namespace {

double length(double v) { return std::isfinite(v) && v > 0 ? v : 0.0; }

double turn(double degrees) {
  // fmod keeps the sign of its first argument, so -30 stays -30 and becomes 330 below.
  const double a = std::fmod(degrees, 360.0);
  return a < 0 ? a + 360.0 : a;
}

}  // namespace

ClockHandAngles clockHandAngles(const LocalDateTime& time) {
  const double s = time.second;
  const double m = time.minute + s / 60.0;
  // The hour may run to 23: 15:30:00 gives 15.5, and 30 x 15.5 = 465 turns into 105 degrees.
  const double h = time.hour + m / 60.0;
  return {turn(30.0 * h), turn(6.0 * m), turn(6.0 * s)};
}

ClockFace clockFace(double w, double h) {
  w = length(w);
  h = length(h);
  const double d = std::min(w, h);
  return {d, w / 2, h / 2, std::max(0.0, (h - d) / 2)};
}

ClockHandShapes clockHandShapes(double diameter) {
  const double d = length(diameter);
  // Half the thickness rounds the ends fully: d = 240 gives thickness 4 and radius 2. Above
  // thickness 10 the radius stays 5.
  auto bar = [](double l, double t) { return ClockHandShape{l, t, std::min(5.0, t / 2)}; };
  return {bar(d / 2.7, d / 60), bar(d * 0.25, d / 60), bar(d / 2.5, d / 120)};
}

ClockHandColours clockHandColours(int style) {
  switch (style) {
    case 2:
    case 8:
      return {"black", "red"};
    case 3:
      return {"white", "grey"};
    case 9:
      return {"white", "red"};
    default:
      return {"white", "orange"};
  }
}

std::vector<DialMarks> dialMarks(int style, double w, double h) {
  const ClockFace face = clockFace(w, h);
  const double d = face.diameter;
  w = length(w);
  h = length(h);
  switch (style) {
    case 1: {
      // The largest dots have the radius d / 80, so with this centre their outer edge just touches
      // the circle.
      const double at = face.top + d / 80;
      return {{60, at, 0, d / 150, true, "grey"}, {12, at, 0, d / 80, true, "white"}, {4, at, 0, d / 40, true, "white"}};
    }
    case 2:
      return {{60, face.top, 0.04 * d, w / 300, false, "black"}, {12, face.top, 0.08 * d, w / 120, false, "black"}};
    case 3:
      return {{60, face.top, 0.02 * h, w / 300, false, "white"}, {12, face.top, 0.02 * h, w / 70, false, "white"}};
    default:
      return {};
  }
}

std::vector<CapDisc> centreCap(int style, double diameter) {
  const double d = length(diameter);
  switch (style) {
    case 2:
    case 3:
    case 8:
      return {{d / 40, "black"}, {d / 65, "grey"}};
    case 9:
      return {{d / 40, "white"}, {d / 65, "grey"}};
    default:
      return {{d / 20, "white"}, {d / 25, "blue"}, {d / 80, "black"}};
  }
}

std::array<Offset, 12> numeralOffsets(double diameter) {
  const double r = length(diameter) / 2.4;
  std::array<Offset, 12> out{};
  for (int i = 1; i <= 12; ++i) {
    // Angle 0 points right and y grows downwards, so 90 degrees are taken off: 3 gets 0 degrees,
    // 12 gets 270, the top.
    const double a = (i * 30.0 - 90.0) * std::numbers::pi / 180.0;
    out[static_cast<std::size_t>(i - 1)] = {std::cos(a) * r, std::sin(a) * r};
  }
  return out;
}

double numeralFontSize(double diameter) { return length(diameter) / 10; }

double digitalClockFontSize(double w, double h, std::size_t timeChars, std::size_t dateChars, bool withDate) {
  w = length(w);
  h = length(h);
  std::size_t n = timeChars;
  double high = h;
  if (withDate) {
    n = std::max(timeChars, dateChars);
    high = h * 0.5;
  }
  // Without characters there is no width to share out, and the division below would be by zero.
  if (n == 0) return high;
  // For w = 400, h = 100 and 8 characters without a date, 400 / 8 x 1.8 = 90 wins over 100.
  return std::min(w / static_cast<double>(n) * 1.8, high);
}

}  // namespace oblanto
