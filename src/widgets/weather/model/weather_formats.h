#pragma once

// The texts and numbers the weather looks show, made from the decoded answer. Temperatures come
// in degrees Celsius and wind speeds in km/h, the service's metric units.

#include <optional>
#include <string>
#include <string_view>

#include "base/model/clock.h"
#include "base/model/time_zone.h"
#include "widgets/weather/model/weather_data.h"
#include "widgets/weather/model/weather_settings.h"

namespace oblanto {

// "%3.0f°C", or with fahrenheit the value × 1.8 + 32 (in single precision) as "%3.0f°F"; printf
// rounds half to even (22.5 gives " 22"). A value that rounds to zero shows without a minus
// ("  0°C" for -0.3).
std::string formattedTemperature(float celsius, TempsType temp);
// "%3.0f km/h", or × 0.621371 (single precision) as "%3.0f mph".
std::string formattedWindSpeed(float kilometresPerHour, TempsType temp);
// The humidity fraction as a whole percentage, rounded up: ceil(x × 100 − 0.0001), so that a
// float's error above the exact value (0.15 is 0.150000006) does not add a point.
std::string humidityText(float humidity);

// A day is today while the present moment lies in [start, end); none without both instants.
bool isToday(const DayForecast& day, TimePoint now);
// The current temperature on today's row, none on the others.
std::optional<double> currentTemperature(const WeatherData& data, const DayForecast& day, TimePoint now);

// Today's relative name in `language` ("Today", "Heute"); for another day the abbreviated weekday
// ("EE": "Wed", "Mi.") of its middle in the player's time zone: its end instant is already the
// next day's start, and a day of the place's own midnights (another zone) or of UTC midnights
// still has its middle on the right date. None without both instants.
std::optional<std::string> formattedDay(const DayForecast& day, TimePoint now, const TimeZone& zone,
                                        std::string_view language);

// A date pattern of the date formatter ("EEEE", "MMM d, yyyy", "HH:mm:ss") applied to a local
// time, in the locale `language` ("en-US").
std::string formattedLocalTime(const LocalDateTime& local, std::string_view pattern, std::string_view language);

}  // namespace oblanto
