#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/model/clock.h"
#include "base/model/time_zone.h"

namespace oblanto {

// Formats and parses dates by a pattern of the usual date-format letters: yyyy, MM, dd, HH, hh,
// mm, ss, SSS, a (AM/PM), EEEE (weekday name), 'quoted' literals and other characters as they are.
// Fields the pattern lacks are taken from the default date when parsing (2000-01-01 00:00 without
// one). The time zone is the system's current one, re-read at every use, unless one is fixed.
// A formatter is immutable after construction, so one shared instance serves every thread.
class DateFormatter {
 public:
  explicit DateFormatter(std::string pattern, std::optional<TimePoint> defaultDate = std::nullopt,
                         std::optional<TimeZone> fixedZone = std::nullopt);

  const std::string& pattern() const { return pattern_; }
  const std::optional<TimePoint>& defaultDate() const { return defaultDate_; }

  std::string format(TimePoint t) const;
  // The whole text must match the pattern.
  std::optional<TimePoint> parse(std::string_view text) const;
  // As parse(), with fields missing from the pattern taken from `defaultDate` (e.g. today).
  std::optional<TimePoint> parse(std::string_view text, TimePoint defaultDate) const;

 private:
  enum class Field { literal, year, month, day, hour24, hour12, minute, second, fraction, amPm, weekday };
  struct Token {
    Field field;
    int width;
    std::string literal;
  };

  TimeZone zone() const;
  std::optional<TimePoint> parseWith(std::string_view text, std::optional<TimePoint> defaultDate) const;

  std::string pattern_;
  std::optional<TimePoint> defaultDate_;
  std::optional<TimeZone> fixedZone_;
  std::vector<Token> tokens_;
};

}  // namespace oblanto
