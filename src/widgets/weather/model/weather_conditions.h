#pragma once

// The catalogue of the 34 weather conditions the service names: each one's description in the
// catalogue's languages, its day and night pictures and its symbol. A condition code becomes its
// key by lower-casing the first letter (MostlyCloudy is mostlyCloudy); a key outside the
// catalogue has none of them.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oblanto {

// The languages of the descriptions, English first: it stands in for every other language.
inline constexpr std::array<std::string_view, 5> kWeatherConditionLanguages{"en", "de", "fr", "es", "it"};

struct WeatherCondition {
  std::string_view key;
  // In the order of kWeatherConditionLanguages: "Mostly Cloudy", "Überwiegend bewölkt", ...
  std::array<std::string_view, kWeatherConditionLanguages.size()> descriptions;
  std::string_view symbol;  // "cloud"
  // "day_clouds" / "night_clouds"; empty for a condition without pictures.
  std::string_view dayPicture;
  std::string_view nightPicture;
};

std::string weatherConditionKey(std::string_view conditionCode);
const WeatherCondition* weatherCondition(std::string_view conditionCode);

// The place in kWeatherConditionLanguages of the first of the preferred languages (tags such as
// "de-AT" or "fr", most preferred first) that the catalogue has; English when it has none of them.
std::size_t weatherConditionLanguage(const std::vector<std::string>& languages);
// The description in the first of the preferred languages the catalogue has, else in English.
std::optional<std::string> weatherConditionDescription(std::string_view conditionCode,
                                                       const std::vector<std::string>& languages);
// The day picture when `daylight` is true or absent, else the night picture.
std::optional<std::string> weatherConditionPicture(std::string_view conditionCode, std::optional<bool> daylight);
// The symbol of a condition code; none for an absent or unknown code.
std::optional<std::string> getSFSymbolName(const std::optional<std::string>& conditionCode);

// The error sign and the two symbols of style 1.
inline constexpr const char* kWeatherErrorSymbol = "sun.max.trianglebadge.exclamationmark";
inline constexpr const char* kHumiditySymbol = "drop.fill";
inline constexpr const char* kWindSymbol = "wind";

}  // namespace oblanto
