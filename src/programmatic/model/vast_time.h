#pragma once

// Times of a VAST document: durations ("00:00:15.250") and tracking offsets ("00:00:05", "25%").

#include <optional>
#include <string_view>

namespace oblanto {

// A decimal number that is the whole text (no blank around it, finite); none otherwise.
std::optional<double> vastNumber(std::string_view text);

// "h:m:s" (empty pieces dropped, a piece that does not read counting 0) or a bare number of
// seconds; 0 when nothing reads. Never negative: a time before the start is no time.
double parseVastTime(std::string_view text);

// The offset of a tracking event: a percent when the text holds "%", else a time.
struct VastOffset {
  std::optional<double> time;
  std::optional<double> percent;
};
VastOffset parseVastOffset(std::string_view text);

}  // namespace oblanto
