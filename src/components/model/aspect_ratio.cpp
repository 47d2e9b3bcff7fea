/*
 * Divides first and checks afterwards: 5 / 0 is infinite, 0 / 0 is NaN.
 */
#include "components/model/aspect_ratio.h"

#include <cmath>

namespace oblanto {

double usableAspectRatio(double width, double height) {
  const double ratio = std::abs(width / height);
  if (!std::isfinite(ratio) || ratio <= 0) return kDefaultMediaAspectRatio;
  return ratio;
}

}  // namespace oblanto
