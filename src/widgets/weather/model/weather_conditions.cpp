/*
 * Turns a condition code into its localized description, picture name or symbol name. The three
 * getters take the same path: the code is turned into a key, the key is looked up in one constant
 * table, and the matching row supplies the answer. A description also needs a language, which is
 * chosen by reducing the caller's preferred tags to their primary subtags and matching them
 * against the catalogue's list. The table is the only shared state and is never written, so the
 * calls may come in any order.
 */
#include "widgets/weather/model/weather_conditions.h"

#include <array>

#include "base/text.h"

namespace oblanto {
namespace {

// The texts of a row must follow the order of kWeatherConditionLanguages, because they are picked
// by index alone. A row has either both pictures or neither, and it always has a symbol. Keep the
// array size equal to the number of rows: a larger size would add rows with an empty key, which an
// empty condition code would then match.
constexpr std::array<WeatherCondition, 34> kConditions{{
    {"blizzard", {"Blizzard", "Schneesturm", "Blizzard", "Ventisca", "Bufera di neve"}, "wind.snow", "", ""},
    {"blowingSnow",
     {"Blowing Snow", "Schneetreiben", "Poudrerie", "Nieve con viento", "Neve sollevata dal vento"},
     "wind.snow",
     "day_snow",
     "night_snow"},
    {"wintryMix",
     {"Wintry Mix", "Winterliche Niederschläge", "Mélange hivernal", "Mezcla invernal", "Precipitazioni miste"},
     "wind.snow",
     "",
     ""},
    {"blowingDust",
     {"Blowing Dust", "Aufgewirbelter Staub", "Chasse-poussière", "Polvo levantado por el viento",
      "Polvere sollevata dal vento"},
     "wind",
     "",
     ""},
    {"breezy", {"Breezy", "Leichter Wind", "Brise", "Brisa", "Brezza"}, "wind", "", ""},
    {"windy", {"Windy", "Windig", "Venteux", "Ventoso", "Ventoso"}, "wind", "", ""},
    {"strongStorms",
     {"Strong Storms", "Schwere Unwetter", "Violents orages", "Tormentas fuertes", "Forti temporali"},
     "wind",
     "",
     ""},
    {"clear", {"Clear", "Klar", "Dégagé", "Despejado", "Sereno"}, "sun.max", "day_sun", "night"},
    {"mostlyClear",
     {"Mostly Clear", "Überwiegend klar", "Plutôt dégagé", "Mayormente despejado", "Prevalentemente sereno"},
     "sun.min",
     "day_sun",
     "night"},
    {"haze", {"Haze", "Dunst", "Brume sèche", "Calima", "Foschia"}, "sun.haze", "day_sun", "night"},
    {"cloudy", {"Cloudy", "Bewölkt", "Nuageux", "Nublado", "Nuvoloso"}, "cloud", "day_clouds", "night_clouds"},
    {"mostlyCloudy",
     {"Mostly Cloudy", "Überwiegend bewölkt", "Plutôt nuageux", "Mayormente nublado", "Prevalentemente nuvoloso"},
     "cloud",
     "day_clouds",
     "night_clouds"},
    {"partlyCloudy",
     {"Partly Cloudy", "Teilweise bewölkt", "Partiellement nuageux", "Parcialmente nublado", "Parzialmente nuvoloso"},
     "cloud.sun",
     "day_clouds",
     "night_clouds"},
    {"drizzle",
     {"Drizzle", "Nieselregen", "Bruine", "Llovizna", "Pioggerella"},
     "cloud.drizzle",
     "day_rain",
     "night_rain"},
    {"rain", {"Rain", "Regen", "Pluie", "Lluvia", "Pioggia"}, "cloud.rain", "day_rain", "night_rain"},
    {"heavyRain",
     {"Heavy Rain", "Starker Regen", "Forte pluie", "Lluvia intensa", "Pioggia forte"},
     "cloud.heavyrain",
     "day_rain",
     "night_rain"},
    {"flurries",
     {"Flurries", "Leichter Schneefall", "Quelques flocons", "Nevisca", "Neve debole"},
     "cloud.snow",
     "",
     ""},
    {"snow", {"Snow", "Schnee", "Neige", "Nieve", "Neve"}, "cloud.snow", "day_snow", "night_snow"},
    {"heavySnow",
     {"Heavy Snow", "Starker Schneefall", "Fortes chutes de neige", "Nevadas intensas", "Neve forte"},
     "cloud.snow",
     "day_snow",
     "night_snow"},
    {"sleet", {"Sleet", "Schneeregen", "Neige fondue", "Aguanieve", "Nevischio"}, "cloud.sleet", "", ""},
    {"freezingDrizzle",
     {"Freezing Drizzle", "Gefrierender Nieselregen", "Bruine verglaçante", "Llovizna helada", "Pioggerella gelata"},
     "cloud.sleet",
     "",
     ""},
    {"freezingRain",
     {"Freezing Rain", "Gefrierender Regen", "Pluie verglaçante", "Lluvia helada", "Pioggia gelata"},
     "cloud.sleet",
     "",
     ""},
    {"hail", {"Hail", "Hagel", "Grêle", "Granizo", "Grandine"}, "cloud.hail", "", ""},
    {"foggy", {"Foggy", "Neblig", "Brouillard", "Niebla", "Nebbia"}, "cloud.fog", "day_fog", "night_fog"},
    {"frigid", {"Frigid", "Eisig", "Glacial", "Gélido", "Gelido"}, "snowflake", "", ""},
    {"hot", {"Hot", "Heiß", "Chaud", "Caluroso", "Caldo"}, "thermometer.sun", "", ""},
    {"smoky", {"Smoky", "Rauchig", "Fumée", "Humo", "Fumo"}, "smoke", "", ""},
    {"sunFlurries",
     {"Sun Flurries", "Sonne und leichter Schneefall", "Soleil et quelques flocons", "Sol y nevisca",
      "Sole e neve debole"},
     "sun.snow",
     "",
     ""},
    {"sunShowers",
     {"Sun Showers", "Sonne und Schauer", "Soleil et averses", "Sol y chubascos", "Sole e rovesci"},
     "sun.rain",
     "",
     ""},
    {"thunderstorms", {"Thunderstorms", "Gewitter", "Orages", "Tormentas", "Temporali"}, "cloud.sun.bolt", "", ""},
    {"isolatedThunderstorms",
     {"Isolated Thunderstorms", "Vereinzelte Gewitter", "Orages isolés", "Tormentas aisladas", "Temporali isolati"},
     "cloud.sun.bolt",
     "",
     ""},
    {"scatteredThunderstorms",
     {"Scattered Thunderstorms", "Verstreute Gewitter", "Orages épars", "Tormentas dispersas", "Temporali sparsi"},
     "cloud.sun.bolt",
     "day_thunderstorm",
     "night_thunderstorm"},
    {"hurricane", {"Hurricane", "Hurrikan", "Ouragan", "Huracán", "Uragano"}, "hurricane", "", ""},
    {"tropicalStorm",
     {"Tropical Storm", "Tropischer Sturm", "Tempête tropicale", "Tormenta tropical", "Tempesta tropicale"},
     "hurricane",
     "",
     ""},
}};

// The primary language subtag of a tag, lower-cased: "de" of "de-AT", "de_DE.UTF-8" or "DE".
std::string primaryLanguage(std::string_view tag) {
  // Copying stops at the first separator, so region, encoding and modifier are dropped. An empty
  // tag, or one that starts with a separator, gives an empty text, which equals none of the
  // catalogue's languages.
  std::string language;
  for (const char c : tag) {
    if (c == '-' || c == '_' || c == '.' || c == '@') break;
    language += lowerAscii(c);
  }
  return language;
}

}  // namespace

std::size_t weatherConditionLanguage(const std::vector<std::string>& languages) {
  // The preferences form the outer loop, so the caller's order decides and not the catalogue's:
  // {"pt-BR", "it", "de"} skips "pt" and returns 4 for "it", although "de" stands earlier in the
  // catalogue.
  for (const std::string& tag : languages) {
    const std::string language = primaryLanguage(tag);
    for (std::size_t i = 0; i < kWeatherConditionLanguages.size(); ++i)
      if (kWeatherConditionLanguages[i] == language) return i;
  }
  // Index 0 is English, so that language has to stay first in the list. An empty preference list
  // ends here too.
  return 0;
}

// Only the first letter changes. A code that is already a key passes through unchanged, while
// "mostlycloudy" stays as it is and finds no row, because the comparison is case-sensitive.
std::string weatherConditionKey(std::string_view conditionCode) {
  std::string key(conditionCode);
  // An empty code has no first letter to change; it stays empty and matches no row.
  if (!key.empty()) key[0] = lowerAscii(key[0]);
  return key;
}

// A linear scan, which is enough for a table this small. The pointer leads into the constant
// table, so it stays valid for the whole run and the caller must not free it; it is null for an
// unknown code.
const WeatherCondition* weatherCondition(std::string_view conditionCode) {
  const std::string key = weatherConditionKey(conditionCode);
  for (const WeatherCondition& c : kConditions)
    if (c.key == key) return &c;
  return nullptr;
}

std::optional<std::string> weatherConditionDescription(std::string_view conditionCode,
                                                       const std::vector<std::string>& languages) {
  const WeatherCondition* c = weatherCondition(conditionCode);
  if (c == nullptr) return std::nullopt;
  // The index needs no range check: weatherConditionLanguage returns either a place it found in
  // the list or 0, and the descriptions array has the list's size.
  return std::string(c->descriptions[weatherConditionLanguage(languages)]);
}

std::optional<std::string> weatherConditionPicture(std::string_view conditionCode, std::optional<bool> daylight) {
  const WeatherCondition* c = weatherCondition(conditionCode);
  if (c == nullptr) return std::nullopt;
  const std::string_view picture = daylight.value_or(true) ? c->dayPicture : c->nightPicture;
  // A row without pictures gives the same result as an unknown code, so a caller cannot tell the
  // two apart here: "Hail" has none at any hour, while "Clear" with daylight false gives "night".
  return picture.empty() ? std::nullopt : std::optional<std::string>(picture);
}

// Two cases give no symbol, an absent code and one without a row.
std::optional<std::string> getSFSymbolName(const std::optional<std::string>& conditionCode) {
  if (!conditionCode) return std::nullopt;
  const WeatherCondition* c = weatherCondition(*conditionCode);
  return c ? std::optional<std::string>(c->symbol) : std::nullopt;
}

}  // namespace oblanto
