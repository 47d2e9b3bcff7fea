/*
 * Turns the frame size into the line's layout, and a local time into its two texts and the wait
 * until the next minute.
 */
#include "widgets/ticker/model/date_and_time_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace oblanto {

DateAndTimeLayout dateAndTimeLayout(double w, double h) {
  // NaN and infinity count as 0. A 1024 x 576 frame gives the centre 850, 45.
  w = std::isfinite(w) ? std::max(0.0, w) : 0.0;
  h = std::isfinite(h) ? std::max(0.0, h) : 0.0;
  return {w * 850 / 1024, h * 45 / 576, h * 50 / 1080, w * 10 / 576};
}

std::string dateAndTimeDateText(const LocalDateTime& time) {
  char text[48];
  std::snprintf(text, sizeof text, "%d.%d.%d", time.day, time.month, time.year);
  return text;
}

std::string dateAndTimeTimeText(const LocalDateTime& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d", time.hour, time.minute);
  return text;
}

std::chrono::seconds dateAndTimeRefreshDelay(const LocalDateTime& now) {
  // The clamp keeps the delay between 1 and 60 s.
  return std::chrono::seconds(60 - std::clamp(now.second, 0, 59));
}

}  // namespace oblanto
