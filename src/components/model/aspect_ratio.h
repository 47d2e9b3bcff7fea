#pragma once

namespace oblanto {

// Width over height of a component's media: 16:9 until the media's own shape is known, and for a
// shape without a usable height.
constexpr double kDefaultMediaAspectRatio = 16.0 / 9.0;
double usableAspectRatio(double width, double height);

}  // namespace oblanto
