#pragma once

namespace oblanto {

// A rectangle in screen coordinates: the virtual desktop that spans all screens, or the
// coordinates of the view that reports it.
struct ScreenRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  // Left and top edges inside, right and bottom edges outside.
  bool contains(double px, double py) const;

  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

}  // namespace oblanto
