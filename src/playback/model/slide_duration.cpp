/*
 * Turns a timing text into the seconds a slide plays, using the default when the text is unusable.
 */
#include "playback/model/slide_duration.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace oblanto {

double slideDuration(std::string_view calculated, std::string_view durationType) {
  constexpr double kNoEnd = std::numeric_limits<double>::infinity();
  if (calculated == "infinite") return kNoEnd;
  if (calculated.empty() || calculated.front() == '+') return kDefaultSlideDuration;
  double value = 0;
  const char* end = calculated.data() + calculated.size();
  const auto [ptr, ec] = std::from_chars(calculated.data(), end, value, std::chars_format::general);
  // Requiring ptr to reach the end rejects a partly numeric text such as "12s"; isfinite rejects
  // "inf" and "nan".
  if (ec != std::errc{} || ptr != end || !std::isfinite(value)) return kDefaultSlideDuration;
  if (value <= 0) return durationType == "infinite" ? kNoEnd : kDefaultSlideDuration;
  return value;
}

}  // namespace oblanto
