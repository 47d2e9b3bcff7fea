#pragma once

// The catalogue of the 34 weather conditions the service names: each one's English description,
// its day and night pictures and its symbol. A condition code becomes its key by lower-casing the
// first letter (MostlyCloudy is mostlyCloudy); a key outside the catalogue has none of them.

#include <optional>
#include <string>
#include <string_view>

namespace oblanto {

struct WeatherCondition {
  std::string_view key;
  std::string_view description;  // "Mostly Cloudy"
  std::string_view symbol;       // "cloud"
  // "day_clouds" / "night_clouds"; empty for a condition without pictures.
  std::string_view dayPicture;
  std::string_view nightPicture;
};

std::string weatherConditionKey(std::string_view conditionCode);
const WeatherCondition* weatherCondition(std::string_view conditionCode);

std::optional<std::string> weatherConditionDescription(std::string_view conditionCode);
// The day picture when `daylight` is true or absent, else the night picture.
std::optional<std::string> weatherConditionPicture(std::string_view conditionCode, std::optional<bool> daylight);
// The symbol of a condition code; none for an absent or unknown code.
std::optional<std::string> getSFSymbolName(const std::optional<std::string>& conditionCode);

// The error sign and the two symbols of style 1.
inline constexpr const char* kWeatherErrorSymbol = "sun.max.trianglebadge.exclamationmark";
inline constexpr const char* kHumiditySymbol = "drop.fill";
inline constexpr const char* kWindSymbol = "wind";

}  // namespace oblanto
