#include "widgets/weather/model/weather_conditions.h"

#include <array>
#include <cctype>

namespace oblanto {
namespace {

constexpr std::array<WeatherCondition, 34> kConditions{{
    {"blizzard", "Blizzard", "wind.snow", "", ""},
    {"blowingSnow", "Blowing Snow", "wind.snow", "day_snow", "night_snow"},
    {"wintryMix", "Wintry Mix", "wind.snow", "", ""},
    {"blowingDust", "Blowing Dust", "wind", "", ""},
    {"breezy", "Breezy", "wind", "", ""},
    {"windy", "Windy", "wind", "", ""},
    {"strongStorms", "Strong Storms", "wind", "", ""},
    {"clear", "Clear", "sun.max", "day_sun", "night"},
    {"mostlyClear", "Mostly Clear", "sun.min", "day_sun", "night"},
    {"haze", "Haze", "sun.haze", "day_sun", "night"},
    {"cloudy", "Cloudy", "cloud", "day_clouds", "night_clouds"},
    {"mostlyCloudy", "Mostly Cloudy", "cloud", "day_clouds", "night_clouds"},
    {"partlyCloudy", "Partly Cloudy", "cloud.sun", "day_clouds", "night_clouds"},
    {"drizzle", "Drizzle", "cloud.drizzle", "day_rain", "night_rain"},
    {"rain", "Rain", "cloud.rain", "day_rain", "night_rain"},
    {"heavyRain", "Heavy Rain", "cloud.heavyrain", "day_rain", "night_rain"},
    {"flurries", "Flurries", "cloud.snow", "", ""},
    {"snow", "Snow", "cloud.snow", "day_snow", "night_snow"},
    {"heavySnow", "Heavy Snow", "cloud.snow", "day_snow", "night_snow"},
    {"sleet", "Sleet", "cloud.sleet", "", ""},
    {"freezingDrizzle", "Freezing Drizzle", "cloud.sleet", "", ""},
    {"freezingRain", "Freezing Rain", "cloud.sleet", "", ""},
    {"hail", "Hail", "cloud.hail", "", ""},
    {"foggy", "Foggy", "cloud.fog", "day_fog", "night_fog"},
    {"frigid", "Frigid", "snowflake", "", ""},
    {"hot", "Hot", "thermometer.sun", "", ""},
    {"smoky", "Smoky", "smoke", "", ""},
    {"sunFlurries", "Sun Flurries", "sun.snow", "", ""},
    {"sunShowers", "Sun Showers", "sun.rain", "", ""},
    {"thunderstorms", "Thunderstorms", "cloud.sun.bolt", "", ""},
    {"isolatedThunderstorms", "Isolated Thunderstorms", "cloud.sun.bolt", "", ""},
    {"scatteredThunderstorms", "Scattered Thunderstorms", "cloud.sun.bolt", "day_thunderstorm", "night_thunderstorm"},
    {"hurricane", "Hurricane", "hurricane", "", ""},
    {"tropicalStorm", "Tropical Storm", "hurricane", "", ""},
}};

}  // namespace

std::string weatherConditionKey(std::string_view conditionCode) {
  std::string key(conditionCode);
  if (!key.empty()) key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
  return key;
}

const WeatherCondition* weatherCondition(std::string_view conditionCode) {
  const std::string key = weatherConditionKey(conditionCode);
  for (const WeatherCondition& c : kConditions)
    if (c.key == key) return &c;
  return nullptr;
}

std::optional<std::string> weatherConditionDescription(std::string_view conditionCode) {
  const WeatherCondition* c = weatherCondition(conditionCode);
  return c ? std::optional<std::string>(c->description) : std::nullopt;
}

std::optional<std::string> weatherConditionPicture(std::string_view conditionCode, std::optional<bool> daylight) {
  const WeatherCondition* c = weatherCondition(conditionCode);
  if (c == nullptr) return std::nullopt;
  const std::string_view picture = daylight.value_or(true) ? c->dayPicture : c->nightPicture;
  return picture.empty() ? std::nullopt : std::optional<std::string>(picture);
}

std::optional<std::string> getSFSymbolName(const std::optional<std::string>& conditionCode) {
  if (!conditionCode) return std::nullopt;
  const WeatherCondition* c = weatherCondition(*conditionCode);
  return c ? std::optional<std::string>(c->symbol) : std::nullopt;
}

}  // namespace oblanto
