/*
 * Converts between date texts and time points. parseInternetDateTime reads the fixed-width date
 * and time first, then an optional fraction, then the mandatory zone, and refuses anything left
 * over. formatUtcWithOffset writes a time point in UTC with whole seconds, in a layout that the
 * parser does not accept back.
 */
#include "content/model/iso8601.h"

#include <chrono>
#include <cstdio>

namespace oblanto {

namespace {

// Reads exactly count digits and fails if the text ends sooner. value may hold a partial number
// after a failure.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

}  // namespace

std::optional<TimePoint> parseInternetDateTime(std::string_view text, bool requireFraction) {
  using namespace std::chrono;
  int year, month, day, hour, minute, second;
  // The length test has to come before the fixed positions up to 18 are indexed.
  if (!digits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' || !digits(text, 5, 2, month) ||
      text[7] != '-' || !digits(text, 8, 2, day) || (text[10] != 'T' && text[10] != 't') ||
      !digits(text, 11, 2, hour) || text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' ||
      !digits(text, 17, 2, second))
    return std::nullopt;
  std::size_t at = 19;
  nanoseconds fraction{0};
  if (at < text.size() && text[at] == '.') {
    ++at;
    std::size_t start = at;
    // The first digit is worth 100 ms: ".25" gives 200000000 + 50000000 ns. After nine digits
    // scale is 0, so further digits are accepted but add nothing.
    long long scale = 100'000'000;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      fraction += nanoseconds((text[at] - '0') * scale);
      scale /= 10;
      ++at;
    }
    if (at == start) return std::nullopt;
  } else if (requireFraction) {
    return std::nullopt;
  }
  if (at >= text.size()) return std::nullopt;
  minutes offset{0};
  if (text[at] == 'Z' || text[at] == 'z') {
    ++at;
  } else if (text[at] == '+' || text[at] == '-') {
    int oh, om;
    if (!digits(text, at + 1, 2, oh) || at + 3 >= text.size() || text[at + 3] != ':' || !digits(text, at + 4, 2, om))
      return std::nullopt;
    // The offset is what local time is ahead of UTC, so it is subtracted below: 12:00+02:00
    // becomes 10:00 UTC.
    offset = minutes((oh * 60 + om) * (text[at] == '-' ? -1 : 1));
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  year_month_day ymd{std::chrono::year{year}, std::chrono::month{unsigned(month)}, std::chrono::day{unsigned(day)}};
  // ok() refuses days such as 30 February. Second 60 is let through for leap seconds and becomes
  // second 0 of the next minute.
  if (!ymd.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  auto t = sys_days{ymd} + hours{hour} + minutes{minute} + seconds{second} + fraction - offset;
  return time_point_cast<TimePoint::duration>(t);
}

std::string formatUtcWithOffset(TimePoint t) {
  using namespace std::chrono;
  // floor rounds down before 1970 too, so the time of day is never negative: half a second before
  // 1970 prints as 1969-12-31 23:59:59.
  auto secs = floor<seconds>(t);
  auto day = floor<days>(secs);
  year_month_day ymd{day};
  hh_mm_ss hms{secs - day};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d +0000", int(ymd.year()), unsigned(ymd.month()),
                unsigned(ymd.day()), int(hms.hours().count()), int(hms.minutes().count()),
                int(hms.seconds().count()));
  return buf;
}

}  // namespace oblanto
