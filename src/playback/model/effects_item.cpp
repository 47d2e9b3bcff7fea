#include "playback/model/effects_item.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace oblanto::effects_detail {

std::optional<float> parseAlpha(const std::optional<std::string>& value) {
  const std::string text = value.value_or("1.0");
  double number = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (ec != std::errc{} || ptr != text.data() + text.size() || !std::isfinite(number)) return 1.0F;
  return static_cast<float>(std::clamp(number, 0.0, 1.0));
}

}  // namespace oblanto::effects_detail
