#include "base/logging/repeated_lines.h"

#include <algorithm>

namespace oblanto {

std::string RepeatedLines::withCount(std::string_view text, std::uint64_t held) {
  std::string out(text);
  if (held > 0) out += " (" + std::to_string(held) + " more times since it was last written)";
  return out;
}

std::optional<std::string> RepeatedLines::line(std::string_view text) {
  const std::optional<std::uint64_t> held = admit(text);
  if (!held) return std::nullopt;
  return withCount(text, *held);
}

void RepeatedLines::forgetQuietOnes(TimePoint now) {
  // A full table of texts all met within their period holds nothing to forget until the first
  // quiet one's period runs out: a flood of different texts looked through all 4096 for each.
  if (now < noneQuietRunsOutBefore_) return;
  std::optional<TimePoint> oldestQuiet;
  std::erase_if(seen_, [&](const auto& entry) {
    if (entry.second.held != 0) return false;
    if (now - entry.second.since >= period_) return true;
    if (!oldestQuiet || entry.second.since < *oldestQuiet) oldestQuiet = entry.second.since;
    return false;
  });
  noneQuietRunsOutBefore_ = oldestQuiet ? *oldestQuiet + period_ : TimePoint::max();
}

void RepeatedLines::quietFrom(TimePoint since) {
  noneQuietRunsOutBefore_ = std::min(noneQuietRunsOutBefore_, since + period_);
}

std::optional<std::uint64_t> RepeatedLines::admit(std::string_view key) {
  const TimePoint now = clock_.now();
  auto it = seen_.find(std::string(key));
  if (it == seen_.end()) {
    if (seen_.size() >= kMaxTexts) forgetQuietOnes(now);
    if (seen_.size() < kMaxTexts) {
      seen_.emplace(std::string(key), Seen{now});
      quietFrom(now);
    }
    return 0;
  }
  Seen& seen = it->second;
  if (now - seen.since < period_) {
    if (seen.written < burst_) {
      ++seen.written;
      return 0;
    }
    ++seen.held;
    return std::nullopt;
  }
  // Repeats that went on to the end of the period are a flood: no new burst, once a period.
  const std::uint64_t held = seen.held;
  seen = Seen{now, held > 0 ? burst_ : 1};
  quietFrom(now);
  return held;
}

std::vector<std::pair<std::string, std::uint64_t>> RepeatedLines::takeExpired() {
  const TimePoint now = clock_.now();
  std::vector<std::pair<std::string, std::uint64_t>> expired;
  for (auto it = seen_.begin(); it != seen_.end();) {
    Seen& seen = it->second;
    if (now - seen.since < period_) {
      ++it;
    } else if (seen.held > 0) {
      expired.emplace_back(it->first, seen.held);
      seen = Seen{now, burst_};
      quietFrom(now);
      ++it;
    } else {
      it = seen_.erase(it);
    }
  }
  return expired;
}

std::optional<TimePoint> RepeatedLines::nextExpiry() const {
  std::optional<TimePoint> next;
  for (const auto& [key, seen] : seen_) {
    if (seen.held == 0) continue;
    const TimePoint at = seen.since + period_;
    if (!next || at < *next) next = at;
  }
  return next;
}

}  // namespace oblanto
