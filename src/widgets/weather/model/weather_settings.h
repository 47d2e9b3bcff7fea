#pragma once

// What a weather component's content asks for, read from its metadata entries "forecast",
// "style", "temp", "language" and "city", and the pieces of its request to the weather service.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "playlist/model/meta_type.h"

namespace oblanto {

// The data set asked for beside the current weather; the raw values are the service's names.
enum class ForecastType { forecastHourly, forecastDaily, currentWeather };
// The unit system of the texts. The raw values are not the values of the "temp" entry.
enum class TempsType { celsius, fahrenheit };

std::string_view rawValue(ForecastType forecast);
std::string_view rawValue(TempsType temp);  // "metric", "imperial"

inline constexpr const char* kDefaultWeatherLanguage = "en-US";

struct WeatherSettings {
  std::int64_t style = 1;
  ForecastType forecast = ForecastType::currentWeather;
  TempsType temp = TempsType::celsius;
  std::string language = kDefaultWeatherLanguage;
  std::string city;
  // The "language" entry as written when it was not a language tag and "en-US" stands in.
  std::optional<std::string> rejectedLanguage;
};

// "forecast": an exact raw value, else currentWeather; "style": widgetStyle(); "temp": "°F" is
// fahrenheit, anything else celsius; "language": a tag of the form
// ^[A-Za-z]{2,3}(-[A-Za-z0-9]{2,8})*$, "en-US" when empty or of another form (it becomes part of
// the request's path); "city": as written.
WeatherSettings weatherSettings(const std::vector<MetaType>& metadata);

bool isWeatherLanguageTag(std::string_view text);

// "forecastDaily,currentWeather" for the daily forecast, "currentWeather" alone for itself.
std::string weatherDataSets(ForecastType forecast);

// The shortest text that reads back to the same double, a whole number with ".0" (48.0).
std::string weatherCoordinateText(double value);

// "/api/v1/weather/<language>/<latitude>/<longitude>".
std::string weatherRequestPath(std::string_view language, double latitude, double longitude);

}  // namespace oblanto
