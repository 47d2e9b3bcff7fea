/*
 * Reads a weather component's metadata entries into settings and builds the data set list and path
 * of its request. Entries that are missing or not understood fall back to defaults, so reading
 * them reports no error; only a malformed language is kept aside for the caller.
 */
#include "widgets/weather/model/weather_settings.h"

#include <regex>

#include "base/number_text.h"
#include "components/model/widget_style.h"

namespace oblanto {
namespace {

// A missing entry and one without a value both read as an empty text, so the code below has a
// single case to handle.
std::string entryValue(const std::vector<MetaType>& metadata, const char* name) {
  const MetaType* entry = MetaType::first(name, metadata);
  return entry != nullptr && entry->value ? *entry->value : std::string();
}

}  // namespace

std::string_view rawValue(ForecastType forecast) {
  switch (forecast) {
    case ForecastType::forecastHourly: return "forecastHourly";
    case ForecastType::forecastDaily: return "forecastDaily";
    case ForecastType::currentWeather: return "currentWeather";
  }
  return "currentWeather";
}

std::string_view rawValue(TempsType temp) { return temp == TempsType::fahrenheit ? "imperial" : "metric"; }

bool isWeatherLanguageTag(std::string_view text) {
  static const std::regex tag("^[A-Za-z]{2,3}(-[A-Za-z0-9]{2,8})*$");
  return std::regex_match(text.begin(), text.end(), tag);
}

WeatherSettings weatherSettings(const std::vector<MetaType>& metadata) {
  WeatherSettings s;
  const std::string forecast = entryValue(metadata, "forecast");
  // The comparison is exact, case included; without a match the default from the struct stays.
  for (ForecastType f : {ForecastType::forecastHourly, ForecastType::forecastDaily, ForecastType::currentWeather})
    if (forecast == rawValue(f)) s.forecast = f;
  s.style = widgetStyle(metadata);
  // The unit is recognised by its sign alone: "imperial", the raw value, would give celsius.
  s.temp = entryValue(metadata, "temp") == "\u00B0F" ? TempsType::fahrenheit : TempsType::celsius;
  const std::string language = entryValue(metadata, "language");
  if (language.empty()) {
    s.language = kDefaultWeatherLanguage;
  } else if (isWeatherLanguageTag(language)) {
    s.language = language;
  } else {
    s.language = kDefaultWeatherLanguage;
    s.rejectedLanguage = language;
  }
  s.city = entryValue(metadata, "city");
  return s;
}

std::string weatherDataSets(ForecastType forecast) {
  std::string sets(rawValue(forecast));
  if (forecast != ForecastType::currentWeather) sets += ",currentWeather";
  return sets;
}

std::string weatherCoordinateText(double value) {
  std::string text = formatDouble(value);
  // Only a plain whole number gets the suffix: 48 becomes 48.0, while 48.5 and 1e-07 stay as they
  // are. The "n" keeps it off "nan" and "inf".
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

std::string weatherRequestPath(std::string_view language, double latitude, double longitude) {
  return "/api/v1/weather/" + std::string(language) + "/" + weatherCoordinateText(latitude) + "/" +
         weatherCoordinateText(longitude);
}

}  // namespace oblanto
