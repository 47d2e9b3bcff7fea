#include "base/logging/repeated_lines.h"

namespace oblanto {

std::optional<std::string> RepeatedLines::line(std::string_view text) {
  const TimePoint now = clock_.now();
  auto it = seen_.find(text);
  if (it == seen_.end()) {
    seen_.emplace(std::string(text), Seen{now, 0});
    return std::string(text);
  }
  Seen& seen = it->second;
  if (now - seen.written < period_) {
    ++seen.held;
    return std::nullopt;
  }
  std::string out(text);
  if (seen.held > 0) out += " (" + std::to_string(seen.held) + " more times since it was last written)";
  seen = Seen{now, 0};
  return out;
}

}  // namespace oblanto
