/*
 * Turns points in time into text and back by a pattern of letters, such as the one that dates the
 * log files' names. The constructor splits the pattern once into tokens, and both directions walk
 * that same list: format() appends a piece per token, parse() consumes the text token by token
 * into a local date and time. Text that breaks off, does not match or has something left over
 * gives no result.
 */
#include "base/model/date_formatter.h"

#include <array>
#include <cstdio>

namespace oblanto {
namespace {

// Indexed by LocalDateTime's weekday, so the order must stay Sunday = 0 to Saturday = 6.
constexpr std::array<std::string_view, 7> kWeekdays = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                                        "Thursday", "Friday", "Saturday"};

// The width is a minimum, filled with zeros: 5 at width 2 gives "05", while 2021 at width 1 stays
// "2021".
void appendNumber(std::string& out, int value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
  out += buffer;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// A run of one letter becomes one field whose width is the length of the run: "yyyy'-'MM" gives
// year of width 4, the literal "-" and month of width 2.
DateFormatter::DateFormatter(std::string pattern, std::optional<TimePoint> defaultDate,
                             std::optional<TimeZone> fixedZone)
    : pattern_(std::move(pattern)), defaultDate_(defaultDate), fixedZone_(std::move(fixedZone)) {
  const std::string& p = pattern_;
  for (size_t i = 0; i < p.size();) {
    const char c = p[i];
    if (c == '\'') {
      // Quoted literal; '' is a single quote.
      std::string literal;
      size_t j = i + 1;
      if (j < p.size() && p[j] == '\'') {
        tokens_.push_back({Field::literal, 0, "'"});
        i = j + 1;
        continue;
      }
      while (j < p.size()) {
        if (p[j] == '\'') {
          if (j + 1 < p.size() && p[j + 1] == '\'') {
            literal += '\'';
            j += 2;
            continue;
          }
          break;
        }
        literal += p[j++];
      }
      tokens_.push_back({Field::literal, 0, literal});
      // A quote left open takes the rest of the pattern; i then lies past the end and the loop
      // stops.
      i = j + 1;
      continue;
    }
    size_t j = i;
    while (j < p.size() && p[j] == c) ++j;
    const int width = static_cast<int>(j - i);
    Field field = Field::literal;
    switch (c) {
      case 'y': field = Field::year; break;
      case 'M': field = Field::month; break;
      case 'd': field = Field::day; break;
      case 'H': field = Field::hour24; break;
      case 'h': field = Field::hour12; break;
      case 'm': field = Field::minute; break;
      case 's': field = Field::second; break;
      case 'S': field = Field::fraction; break;
      case 'a': field = Field::amPm; break;
      case 'E': field = Field::weekday; break;
      default: break;
    }
    // Characters that name no field stand for themselves, the whole run as one literal.
    if (field == Field::literal) {
      tokens_.push_back({Field::literal, 0, p.substr(i, j - i)});
    } else {
      tokens_.push_back({field, width, {}});
    }
    i = j;
  }
}

// Without a fixed zone the current one is asked for at each call, not kept from construction.
TimeZone DateFormatter::zone() const { return fixedZone_ ? *fixedZone_ : TimeZone::current(); }

std::string DateFormatter::format(TimePoint t) const {
  const LocalDateTime l = zone().toLocal(t);
  std::string out;
  for (const Token& token : tokens_) {
    switch (token.field) {
      case Field::literal: out += token.literal; break;
      case Field::year:
        if (token.width == 2) appendNumber(out, l.year % 100, 2);
        else appendNumber(out, l.year, token.width);
        break;
      case Field::month: appendNumber(out, l.month, token.width); break;
      case Field::day: appendNumber(out, l.day, token.width); break;
      case Field::hour24: appendNumber(out, l.hour, token.width); break;
      // Hours 0 and 12 both show as 12, and 13 as 1.
      case Field::hour12: appendNumber(out, l.hour % 12 == 0 ? 12 : l.hour % 12, token.width); break;
      case Field::minute: appendNumber(out, l.minute, token.width); break;
      case Field::second: appendNumber(out, l.second, token.width); break;
      case Field::fraction: {
        std::string digits;
        appendNumber(digits, l.millisecond, 3);
        // Cuts or pads on the right, as digits of a fraction need: 7 ms is "007", at width 2 "00"
        // and at width 6 "007000". Nothing is rounded.
        digits.resize(static_cast<size_t>(token.width), '0');
        out += digits;
        break;
      }
      case Field::amPm: out += l.hour < 12 ? "AM" : "PM"; break;
      case Field::weekday: {
        const std::string_view name = kWeekdays[static_cast<size_t>(l.weekday)];
        out += token.width >= 4 ? name : name.substr(0, 3);
        break;
      }
    }
  }
  return out;
}

std::optional<TimePoint> DateFormatter::parse(std::string_view text) const { return parseWith(text, defaultDate_); }

std::optional<TimePoint> DateFormatter::parse(std::string_view text, TimePoint defaultDate) const {
  return parseWith(text, defaultDate);
}

std::optional<TimePoint> DateFormatter::parseWith(std::string_view text,
                                                  std::optional<TimePoint> defaultDate) const {
  const TimeZone tz = zone();
  LocalDateTime l;
  // Fields the pattern does not name keep the default date's local values, or LocalDateTime's own
  // initial ones when there is no default.
  if (defaultDate) {
    l = tz.toLocal(*defaultDate);
  }
  std::optional<int> hour12;
  std::optional<bool> pm;
  size_t pos = 0;
  // Takes up to maxDigits digits and moves pos past them; fewer are accepted, none is a failure.
  // The limit is what separates fields with nothing between them: "20211216" under "yyyyMMdd"
  // splits into 2021, 12 and 16. The digit count is returned for the fraction, where "5" and "005"
  // differ.
  auto readNumber = [&](int maxDigits) -> std::optional<std::pair<int, int>> {
    int value = 0;
    int digits = 0;
    while (pos < text.size() && digits < maxDigits && isDigit(text[pos])) {
      value = value * 10 + (text[pos] - '0');
      ++pos;
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    return std::make_pair(value, digits);
  };
  for (const Token& token : tokens_) {
    switch (token.field) {
      case Field::literal:
        // pos only moves past text that matched, so it never exceeds text.size() and substr cannot
        // throw. Near the end substr gives a shorter piece, which then fails the comparison.
        if (text.substr(pos, token.literal.size()) != token.literal) return std::nullopt;
        pos += token.literal.size();
        break;
      case Field::year: {
        auto n = readNumber(token.width == 2 ? 2 : 4);
        if (!n) return std::nullopt;
        // Two-digit years all fall in this century: "21" is 2021 and "99" is 2099.
        l.year = token.width == 2 ? 2000 + n->first : n->first;
        break;
      }
      case Field::month: {
        auto n = readNumber(2);
        if (!n || n->first < 1 || n->first > 12) return std::nullopt;
        l.month = n->first;
        break;
      }
      case Field::day: {
        auto n = readNumber(2);
        if (!n || n->first < 1 || n->first > 31) return std::nullopt;
        l.day = n->first;
        break;
      }
      case Field::hour24: {
        auto n = readNumber(2);
        if (!n || n->first > 23) return std::nullopt;
        l.hour = n->first;
        break;
      }
      case Field::hour12: {
        auto n = readNumber(2);
        if (!n || n->first < 1 || n->first > 12) return std::nullopt;
        hour12 = n->first;
        break;
      }
      case Field::minute: {
        auto n = readNumber(2);
        if (!n || n->first > 59) return std::nullopt;
        l.minute = n->first;
        break;
      }
      case Field::second: {
        auto n = readNumber(2);
        if (!n || n->first > 60) return std::nullopt;
        l.second = n->first;
        break;
      }
      case Field::fraction: {
        auto n = readNumber(token.width < 3 ? 3 : token.width);
        if (!n) return std::nullopt;
        int value = n->first;
        int digits = n->second;
        // Brings the digits read to milliseconds: "5" becomes 500, and "123456" at width 6 becomes
        // 123.
        while (digits < 3) { value *= 10; ++digits; }
        while (digits > 3) { value /= 10; --digits; }
        l.millisecond = value;
        break;
      }
      case Field::amPm: {
        auto word = text.substr(pos, 2);
        if (word == "AM" || word == "am") pm = false;
        else if (word == "PM" || word == "pm") pm = true;
        else return std::nullopt;
        pos += 2;
        break;
      }
      case Field::weekday: {
        // The name must be one of the seven, in this exact case, but it is not compared with the
        // date.
        bool matched = false;
        for (std::string_view name : kWeekdays) {
          const std::string_view form = token.width >= 4 ? name : name.substr(0, 3);
          if (text.substr(pos, form.size()) == form) {
            pos += form.size();
            matched = true;
            break;
          }
        }
        if (!matched) return std::nullopt;
        break;
      }
    }
  }
  if (pos != text.size()) return std::nullopt;
  // Joined only after all tokens, since the AM/PM mark may stand before or after the hour. 12 AM
  // becomes 0, 12 PM 12 and 1 PM 13; without a mark the hour counts as AM.
  if (hour12) {
    l.hour = (*hour12 % 12) + (pm.value_or(false) ? 12 : 0);
  } else if (pm && *pm && l.hour < 12) {
    // A 24-hour field beside a PM mark: 3 becomes 15, while 15 is left as it is.
    l.hour += 12;
  }
  // Reject days that the month does not have (e.g. 2021-02-30).
  const LocalDateTime check = TimeZone::utc().toLocal(TimeZone::utc().fromLocal(l));
  // The round trip runs in UTC, which has no clock changes, so a time skipped in the formatter's
  // own zone is not refused here.
  if (check.day != l.day || check.month != l.month) return std::nullopt;
  return tz.fromLocal(l);
}

}  // namespace oblanto
