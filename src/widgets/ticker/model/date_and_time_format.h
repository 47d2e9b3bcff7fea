#pragma once

#include <chrono>
#include <string>

#include "base/model/time_zone.h"

namespace oblanto {

// The one-line date and time of the ticker's news layout, sized and placed as fractions of the
// component (w x h).
struct DateAndTimeLayout {
  double centerX = 0, centerY = 0;  // the centre of the line
  double fontSize = 0;
  double spacing = 0;  // between the date and the time
};
DateAndTimeLayout dateAndTimeLayout(double w, double h);

// "5.3.2026": no leading zeros, four-digit year.
std::string dateAndTimeDateText(const LocalDateTime& time);
// "9:05": hours 0 ... 23 without a leading zero, two-digit minutes.
std::string dateAndTimeTimeText(const LocalDateTime& time);
// From now to the next refresh: 60 - the second, so the line changes at each whole minute.
std::chrono::seconds dateAndTimeRefreshDelay(const LocalDateTime& now);

inline constexpr const char* kDateAndTimeDateColour = "7cc3e8";
inline constexpr const char* kDateAndTimeTimeColour = "dfe5ea";
inline constexpr const char* kDateAndTimeDefaultFont = "Arial";

}  // namespace oblanto
