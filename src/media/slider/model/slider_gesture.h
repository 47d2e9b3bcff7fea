#pragma once

#include <chrono>
#include <optional>

#include "base/model/clock.h"
#include "playlist/model/content/component_enumerations.h"

namespace oblanto {

// The slider position while a finger drags: where the touch began plus the distance moved over
// the bar's length (up raises a vertical bar), kept within 0 to 1. The bar follows the finger by
// the distance, it does not jump to the touch point.
double sliderDragValue(SliderDirection direction, double startingValue, double dx, double dy, double width,
                       double height);

// The setter's debounce: a value within 0.15 of the last one sent, within 0.5 s of it, waits
// unless forced; the first request, a larger step, a later one or a forced one goes.
struct SetterDebounce {
  std::optional<TimePoint> lastSetterDate;
  std::optional<double> lastValueSend;

  // Whether a request for newValue goes now; when it does, it is remembered as the last one.
  bool admit(double newValue, bool force, TimePoint now);
};

}  // namespace oblanto
