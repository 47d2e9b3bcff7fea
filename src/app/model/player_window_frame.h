#pragma once

#include <vector>

namespace oblanto {

// A rectangle in screen coordinates (the virtual desktop that spans all screens).
struct ScreenRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// The smallest rectangle holding both; an empty rectangle still counts by its origin, as the
// union of the full-screen frame starts from the zero rectangle at the origin.
ScreenRect unite(const ScreenRect& a, const ScreenRect& b);

// The player window's frame for the screens in their order: in debug mode half of the first
// screen, centred on it; otherwise (or without screens) the union of all screens with the origin.
ScreenRect playerWindowFrame(bool debug, const std::vector<ScreenRect>& screens);

}  // namespace oblanto
