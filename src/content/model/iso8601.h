#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/model/clock.h"

namespace oblanto {

// Internet date and time (RFC 3339): yyyy-MM-ddTHH:mm:ss[.fraction](Z|±hh:mm). With
// `requireFraction` a text without fractional seconds is refused, as the credential answer asks.
std::optional<TimePoint> parseInternetDateTime(std::string_view text, bool requireFraction);

// "yyyy-MM-dd HH:mm:ss +0000": a date in UTC to the second with a zero offset.
std::string formatUtcWithOffset(TimePoint t);

}  // namespace oblanto
