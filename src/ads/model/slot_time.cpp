/*
 * Reads clock texts split at colons, either as a moment on a given day or as a count of seconds.
 * Both share one splitter but treat the pieces differently: the moment needs whole numbers within
 * range, while the count adds weighted pieces from the right and refuses nothing.
 */
#include "ads/model/slot_time.h"

#include <charconv>
#include <vector>

#include "base/logging/cloud_log.h"

namespace oblanto {
namespace {

std::vector<std::string_view> pieces(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t begin = 0;
  while (begin <= text.size()) {
    // After the last colon find gives npos; capped at the size, it makes the rest the last piece,
    // and begin then passes the size and ends the loop.
    const std::size_t end = std::min(text.find(':', begin), text.size());
    if (end > begin) out.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return out;
}

// A whole number, else 0 (the component stays unset).
int wholeNumber(std::string_view piece) {
  int value = 0;
  const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (error != std::errc() || end != piece.data() + piece.size()) return 0;
  return value;
}

}  // namespace

std::optional<TimePoint> dateForTime(std::string_view text, TimePoint day, bool inGMT, const TimeZone& zone,
                                     const std::string* name) {
  const auto parts = pieces(text);
  auto none = [&]() -> std::optional<TimePoint> {
    if (name) DDLogCloud("ADSCHEDULER could not calculate date for " + *name, LogLevel::notice);
    return std::nullopt;
  };
  if (parts.size() < 2) return none();
  const int hour = wholeNumber(parts[0]);
  const int minute = wholeNumber(parts[1]);
  if (hour < 0 || hour > 24 || minute < 0 || minute > 59 || (hour == 24 && minute != 0)) return none();
  LocalDateTime local = (inGMT ? TimeZone::utc() : zone).toLocal(day);
  local.hour = hour;
  local.minute = minute;
  local.second = 0;
  local.millisecond = 0;
  return zone.fromLocal(local);
}

double secondsOfDay(std::string_view text) {
  const auto parts = pieces(text);
  double total = 0;
  // Two pieces are hours and minutes, so the rightmost weighs 60: "01:30" gives 30 * 60 + 1 * 3600
  // = 5400. Otherwise it weighs 1: "01:30:15" gives 15 + 1800 + 3600 = 5415.
  double weight = parts.size() == 2 ? 60 : 1;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    double value = 0;
    const auto [end, error] = std::from_chars(it->data(), it->data() + it->size(), value);
    if (error != std::errc() || end != it->data() + it->size()) value = 0;
    total += value * weight;
    weight *= 60;
  }
  return total;
}

}  // namespace oblanto
