/*
 * Holds the arithmetic of a drag and the decision whether its value is sent now, with the time
 * passed in by the caller.
 */
#include "media/slider/model/slider_gesture.h"

#include <algorithm>
#include <cmath>

namespace oblanto {

double sliderDragValue(SliderDirection direction, double startingValue, double dx, double dy, double width,
                       double height) {
  double p = startingValue;
  if (direction == SliderDirection::horizontal) {
    if (width > 0) p = startingValue + dx / width;
  } else if (height > 0) {
    // Screen y grows downwards, so moving up has a negative dy: from 0.5, dy -50 over height 200
    // gives 0.75.
    p = startingValue - dy / height;
  }
  if (!std::isfinite(p)) p = 0;
  return std::min(std::max(p, 0.0), 1.0);
}

bool SetterDebounce::admit(double newValue, bool force, TimePoint now) {
  // A refused value leaves both fields alone, so small steps add up: after 0.50 was sent, 0.60
  // waits but 0.66 goes.
  if (lastSetterDate && lastValueSend && std::abs(*lastValueSend - newValue) < 0.15 && !force &&
      now - *lastSetterDate <= std::chrono::milliseconds(500))
    return false;
  lastSetterDate = now;
  lastValueSend = newValue;
  return true;
}

}  // namespace oblanto
