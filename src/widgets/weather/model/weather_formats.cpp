/*
 * Makes the display texts for temperature, wind, humidity and days from decoded weather values.
 * Numbers are converted to the chosen unit if needed and printed with a fixed format; day names
 * and date patterns go through ICU in the requested language. A day's row depends on whether the
 * present moment lies within it, and that one test decides both its label and whether it shows the
 * current temperature.
 */
#include "widgets/weather/model/weather_formats.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

namespace oblanto {
namespace {

// The buffer is large enough for this file's formats: the largest float has 39 digits before the
// point, and the longest unit adds five characters.
std::string printed(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// printf's rounding of a whole-number format is the current rounding mode's, to nearest even.
double withoutNegativeZero(double value) { return std::nearbyint(value) == 0 ? 0.0 : value; }

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// A tag that ICU cannot parse falls back to US English, so formatting goes on instead of failing.
icu::Locale localeOf(std::string_view language) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale =
      icu::Locale::forLanguageTag(icu::StringPiece(language.data(), static_cast<int32_t>(language.size())), status);
  if (U_FAILURE(status)) return icu::Locale("en", "US");
  return locale;
}

// The civil date and time of `local` as if it were UTC, for formatters set to GMT.
UDate asGmt(const LocalDateTime& local) {
  using namespace std::chrono;
  // Works together with the GMT zone set in formattedLocalTime: the two cancel out, so a local
  // 14:30 prints as 14:30 whatever zone the machine is in.
  const auto day = sys_days{year{local.year} / month{static_cast<unsigned>(local.month)} /
                            std::chrono::day{static_cast<unsigned>(local.day)}};
  const auto at = day + hours(local.hour) + minutes(local.minute) + seconds(local.second);
  return static_cast<UDate>(duration_cast<milliseconds>(at.time_since_epoch()).count());
}

}  // namespace

std::string formattedTemperature(float celsius, TempsType temp) {
  if (temp == TempsType::fahrenheit) {
    // For -18 degrees Celsius this gives about -0.4, which rounds to zero and shows as "  0°F"
    // without a minus.
    const float f = celsius * 1.8f + 32.0f;
    return printed("%3.0f", withoutNegativeZero(f)) + "\u00B0F";
  }
  return printed("%3.0f", withoutNegativeZero(celsius)) + "\u00B0C";
}

std::string formattedWindSpeed(float kilometresPerHour, TempsType temp) {
  if (temp == TempsType::fahrenheit) {
    const float mph = kilometresPerHour * 0.621371f;
    return printed("%3.0f mph", withoutNegativeZero(mph));
  }
  return printed("%3.0f km/h", withoutNegativeZero(kilometresPerHour));
}

std::string humidityText(float humidity) {
  // For 0.15 the product is about 15.0000006; less 0.0001 it is just under 15, and rounding up
  // gives 15 and not 16.
  const double percent = std::ceil(static_cast<double>(humidity) * 100.0 - 0.0001);
  // A humidity of 0 makes ceil(-0.0001), which is negative zero and would print as "-0%".
  return printed("%.0f%%", percent == 0 ? 0.0 : percent);
}

bool isToday(const DayForecast& day, TimePoint now) {
  const auto start = day.forecastStartDate(), end = day.forecastEndDate();
  // With the end excluded, the instant that two adjacent days share belongs to the later one only.
  return start && end && *start <= now && now < *end;
}

std::optional<double> currentTemperature(const WeatherData& data, const DayForecast& day, TimePoint now) {
  if (!data.currentWeather || !isToday(day, now)) return std::nullopt;
  return static_cast<double>(data.currentWeather->temperature);
}

std::optional<std::string> formattedDay(const DayForecast& day, TimePoint now, const TimeZone& zone,
                                        std::string_view language) {
  const auto start = day.forecastStartDate(), end = day.forecastEndDate();
  if (!start || !end) return std::nullopt;
  const icu::Locale locale = localeOf(language);
  UErrorCode status = U_ZERO_ERROR;
  if (isToday(day, now)) {
    icu::RelativeDateTimeFormatter relative(locale, nullptr, UDAT_STYLE_LONG,
                                            UDISPCTX_CAPITALIZATION_FOR_BEGINNING_OF_SENTENCE, status);
    icu::UnicodeString text;
    relative.format(UDAT_DIRECTION_THIS, UDAT_ABSOLUTE_DAY, text, status);
    if (U_FAILURE(status)) return std::nullopt;
    return utf8(text);
  }
  // A day from 2024-05-01T22:00:00Z to 2024-05-02T22:00:00Z has its middle at 10:00Z on 2 May, so
  // a player two hours ahead of UTC shows "Thu"; the start in UTC would have given Wednesday.
  const LocalDateTime middle = zone.toLocal(*start + (*end - *start) / 2);
  return formattedLocalTime(middle, "EE", language);
}

std::string formattedLocalTime(const LocalDateTime& local, std::string_view pattern, std::string_view language) {
  UErrorCode status = U_ZERO_ERROR;
  icu::SimpleDateFormat format(
      icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))),
      localeOf(language), status);
  if (U_FAILURE(status)) return {};
  // The formatter takes ownership of the zone, so it must not be deleted here.
  format.adoptTimeZone(icu::TimeZone::createTimeZone("GMT"));
  icu::UnicodeString text;
  format.format(asGmt(local), text);
  return utf8(text);
}

}  // namespace oblanto
