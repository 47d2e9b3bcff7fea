/*
 * Reads the validity window of a slide and tests a moment against it. Decoding reads the date and
 * time bounds first, because bounds on one calendar day force daily mode and leave the mode text
 * unread. The admits method then fills in missing bounds, puts the play times on the date of the
 * tested moment and compares by mode. The zone given to decode and admits settles which day a
 * moment belongs to.
 */
#include "playlist/model/validity_type.h"

#include <limits>
#include <string>

#include "base/model/date_formatter.h"
#include "base/model/date_helpers.h"
#include "playlist/model/reading/keyed_node.h"

namespace oblanto {
namespace {

// A date written with a zone abbreviation in place of the "T" reads as the same wall-clock time
// in the player's own zone.
std::string replacedBy(std::string_view text, std::string_view word, std::string_view by) {
  // Scans from left to right and does not look at inserted text again: "01CEST10:00:00" becomes
  // "01T10:00:00". The word must not be empty, or the position would stop advancing.
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    if (text.substr(pos, word.size()) == word) {
      out += by;
      pos += word.size();
    } else {
      out += text[pos++];
    }
  }
  return out;
}

std::string withZoneWordsReplaced(std::string_view text) { return replacedBy(replacedBy(text, "CEST", "T"), "AEST", "T"); }

TimePoint farFuture(TimePoint now) {
  // now + (now - 1970): decades ahead, saturating instead of overflowing.
  const auto sinceEpoch = now.time_since_epoch();
  // Above half the range the sum below would pass the maximum, and signed overflow is undefined
  // behaviour.
  if (sinceEpoch.count() > std::numeric_limits<TimePoint::rep>::max() / 2) return TimePoint::max();
  return now + sinceEpoch;
}

}  // namespace

std::optional<ValidityMode> validityModeFromString(std::string_view text) {
  if (text == "continuous") return ValidityMode::continuous;
  if (text == "daily") return ValidityMode::daily;
  return std::nullopt;
}

std::string_view toString(ValidityMode mode) { return mode == ValidityMode::continuous ? "continuous" : "daily"; }

std::optional<TimePoint> parseValidityDate(std::string_view text, const TimeZone& zone) {
  const std::string replaced = withZoneWordsReplaced(text);
  // The second pattern is tried when the first fails, so a text that fits neither gives nullopt.
  for (const char* pattern : {"yyyy-MM-dd'T'HH:mm:ss.SSS", "yyyy-MM-dd'T'HH:mm:ss"}) {
    const DateFormatter formatter(pattern, std::nullopt, zone);
    if (auto parsed = formatter.parse(replaced)) return parsed;
  }
  return std::nullopt;
}

std::optional<TimeOfDay> parseValidityTime(std::string_view text) {
  return TimeOfDay::parse(withZoneWordsReplaced(text), "HH:mm:ss.SSS");
}

bool applyValidityMode(ValidityType& window, const std::optional<std::string_view>& modeText, const TimeZone& zone) {
  // This comes before the mode text is looked at, so even an unknown name does not fail a one-day
  // window.
  if (window.validFrom && window.validTo && isSameDay(*window.validFrom, *window.validTo, zone)) {
    window.mode = ValidityMode::daily;
    return true;
  }
  // Clears any earlier mode, so a missing text leaves it absent, which admits treats as daily.
  window.mode.reset();
  if (!modeText) return true;
  window.mode = validityModeFromString(*modeText);
  return window.mode.has_value();
}

ValidityType ValidityType::decode(const XmlValue& value) { return decode(value, TimeZone::current()); }

ValidityType ValidityType::decode(const XmlValue& value, const TimeZone& zone) {
  const KeyedNode node(value.element());  // an empty element is a window without bounds
  ValidityType v;
  if (auto text = node.attempt<std::string>("validFrom")) v.validFrom = parseValidityDate(*text, zone);
  if (auto text = node.attempt<std::string>("validTo")) v.validTo = parseValidityDate(*text, zone);
  if (auto text = node.attempt<std::string>("playFrom")) v.playFrom = parseValidityTime(*text);
  if (auto text = node.attempt<std::string>("playTo")) v.playTo = parseValidityTime(*text);
  // Worked out ahead of applyValidityMode so that "mode" is not even fetched for a one-day window.
  const bool oneDay = v.validFrom && v.validTo && isSameDay(*v.validFrom, *v.validTo, zone);
  const std::optional<std::string> mode = oneDay ? std::nullopt : node.optional<std::string>("mode");
  std::optional<std::string_view> modeText;
  // The view points into the local string above, which has to outlive the call below.
  if (mode) modeText = *mode;
  // False comes back only when a mode text was given, so *mode holds a value in the error message.
  if (!applyValidityMode(v, modeText, zone)) {
    fail(DecodingError::Kind::typeMismatch, node.find("mode")->path(), "unknown validity mode \"" + *mode + "\"");
  }
  return v;
}

bool ValidityType::admits(TimePoint now, const TimeZone& zone) const {
  const TimePoint dayStart = TimeOfDay{0, 0, 0, 1}.onDayOf(now, zone);
  const TimePoint dayEnd = TimeOfDay{23, 59, 59, 999}.onDayOf(now, zone);

  // A missing start counts as the epoch, and a missing end lies far enough ahead not to close the
  // window.
  const TimePoint from = validFrom.value_or(TimePoint{});
  const TimePoint to = validTo ? *validTo : farFuture(now);
  const TimePoint playStart = playFrom ? playFrom->onDayOf(now, zone) : dayStart;
  const TimePoint playEnd = playTo ? playTo->onDayOf(now, zone) : dayEnd;

  // With Monday to Wednesday, playFrom 10:00 and playTo 18:00, Monday 09:00 is refused, Tuesday
  // 03:00 is admitted and Wednesday 19:00 is refused: the play times matter on the two border days
  // alone.
  if (mode == ValidityMode::continuous) {
    if (from > to) return false;
    const bool firstDay = isSameDay(from, now, zone);
    const bool lastDay = isSameDay(to, now, zone);
    if (firstDay && lastDay) return playStart <= now && now <= playEnd;
    if (firstDay) return now >= playStart;
    if (lastDay) return now <= playEnd;
    return from < now && now < to;
  }

  // Daily or absent mode: the full date bounds apply first, both inclusive, then the hours of the
  // day.
  if (now < from || now > to) return false;
  if (playEnd >= playStart) return playStart <= now && now <= playEnd;
  // With 22:00 to 02:00 the end lies before the start on the same date, so 23:00 passes by the
  // first test, 01:00 by the second, and 12:00 by neither.
  return now >= playStart || now <= playEnd;  // a window across midnight
}

}  // namespace oblanto
