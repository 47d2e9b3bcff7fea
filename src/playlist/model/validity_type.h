#pragma once

#include <optional>
#include <string_view>

#include "base/model/clock.h"
#include "base/model/time_of_day.h"
#include "base/model/time_zone.h"
#include "playlist/model/reading/xml_value.h"
#include "playlist/model/validity_mode.h"

namespace oblanto {

// The validity window of a slide: the days on which it may play and the hours of those days.
// The daily play times are kept as times of day and put on the date of each test, so a daily
// window holds on every day of its range, not only on the day the file was read.
struct ValidityType {
  std::optional<TimePoint> validFrom;
  std::optional<TimePoint> validTo;
  std::optional<TimeOfDay> playFrom;
  std::optional<TimeOfDay> playTo;
  std::optional<ValidityMode> mode;  // absent counts as daily

  // Whether the window admits `now`, with days and times of day in `zone`.
  bool admits(TimePoint now, const TimeZone& zone) const;

  // Dates in the player's current time zone. An unreadable date or time is an absent bound; a
  // "mode" other than the two names fails the record, unless the bounds lie on one day.
  static ValidityType decode(const XmlValue& value);
  static ValidityType decode(const XmlValue& value, const TimeZone& zone);
};

// "yyyy-MM-dd'T'HH:mm:ss.SSS" in `zone`, also without the fraction of a second (so a bound written
// without milliseconds is not silently dropped). "CEST" and then "AEST" are first replaced by "T".
std::optional<TimePoint> parseValidityDate(std::string_view text, const TimeZone& zone);

// "HH:mm:ss.SSS", after the same replacements.
std::optional<TimeOfDay> parseValidityTime(std::string_view text);

// The mode rule of decoding, applied to a window whose bounds are set: bounds on one calendar day
// force daily mode and the mode text is not read; otherwise the mode text, if any, must be one of
// the two names. False when it is not (which fails the record).
bool applyValidityMode(ValidityType& window, const std::optional<std::string_view>& modeText, const TimeZone& zone);

}  // namespace oblanto
