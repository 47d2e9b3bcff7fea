// The weather answer's records, the component's settings and request pieces, its texts and the
// range gauge's geometry, as tables.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "widgets/weather/model/range_gauge.h"
#include "widgets/weather/model/weather_conditions.h"
#include "widgets/weather/model/weather_data.h"
#include "widgets/weather/model/weather_formats.h"
#include "widgets/weather/model/weather_settings.h"

namespace oblanto {
namespace {

using namespace std::chrono;

// Ends in a slash because fixture() appends the bare file name to it.
const std::string kFixtures = OBLANTO_SOURCE_DIR "/tests/fixtures/weather/";

// Reads a whole fixture into a string. A file that cannot be opened gives an empty string and no
// error here, so the failure shows up later, in the check on the decoded result.
std::string fixture(const std::string& name) {
  std::ifstream in(kFixtures + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The calendar day becomes a time point at midnight UTC and the rest is added to it as durations,
// so an hour of 24 would simply be the next midnight. The casts are there because month and day
// are built from unsigned values.
TimePoint utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return sys_days{year{y} / month{static_cast<unsigned>(mo)} / day{static_cast<unsigned>(d)}} + hours(h) + minutes(mi) +
         seconds(s);
}

// The daily fixture with one key of the current weather replaced (or removed when `value` is
// "remove").
std::string withCurrent(const std::string& key, const std::string& value) {
  std::string text = fixture("daily.json");
  // The needle has exactly one space after the colon, so the fixture must be written that way. The
  // first match is taken, so the key's first place in the file has to be the one in the current
  // weather.
  const std::string needle = "\"" + key + "\": ";
  const auto at = text.find(needle);
  // EXPECT and not ASSERT, since ASSERT returns without a value and this function has to return a
  // string.
  EXPECT_NE(at, std::string::npos) << key;
  // The old value ends at the first comma, line end or closing brace. This suits numbers, plain
  // texts, true and null, but not a value that contains one of those characters itself.
  const auto end = text.find_first_of(",\n}", at + needle.size());
  // The key is renamed and not cut out, so the commas around it stay valid JSON. Removing uvIndex
  // leaves "ignoreduvIndex": 0 in its place, which also relies on the decoder passing over keys it
  // does not know.
  if (value == "remove") return text.substr(0, at) + "\"ignored" + key + "\": 0" + text.substr(end);
  return text.substr(0, at + needle.size()) + value + text.substr(end);
}

TEST(WeatherData, DecodesTheFixturesAndItsOptionalFields) {
  const WeatherDecoding daily = decodeWeatherData(fixture("daily.json"));
  ASSERT_TRUE(daily.data) << daily.error;
  ASSERT_TRUE(daily.data->currentWeather);
  // A reference into `daily`, which therefore has to stay alive and unchanged while `c` is used.
  const CurrentWeather& c = *daily.data->currentWeather;
  EXPECT_EQ(c.conditionCode, "MostlyCloudy");
  EXPECT_FLOAT_EQ(c.temperature, 22.5f);
  EXPECT_FLOAT_EQ(c.humidity, 0.15f);
  EXPECT_EQ(c.uvIndex, 2);
  EXPECT_EQ(c.windDirection, 250);
  EXPECT_EQ(c.daylight, true);
  EXPECT_EQ(c.metadata.version, 1);
  ASSERT_TRUE(daily.data->forecastDaily);
  ASSERT_EQ(daily.data->forecastDaily->days.size(), 5u);
  EXPECT_EQ(daily.data->forecastDaily->days[2].conditionCode, "Snow");
  EXPECT_FLOAT_EQ(daily.data->forecastDaily->days[2].temperatureMin, -3.7f);

  // An object without any of the data sets is a valid answer that holds nothing; it is not an
  // error.
  const WeatherDecoding empty = decodeWeatherData("{}");
  ASSERT_TRUE(empty.data);
  EXPECT_FALSE(empty.data->currentWeather);
  EXPECT_FALSE(empty.data->forecastDaily);

  // For the four optional keys a null and a missing key mean the same: the document decodes and
  // the field stays empty. The next test shows that a required key fails in both cases.
  for (const char* absent : {"null", "remove"}) {
    SCOPED_TRACE(absent);
    for (const char* key : {"windDirection", "windGust", "cloudCover", "daylight"}) {
      const WeatherDecoding d = decodeWeatherData(withCurrent(key, absent));
      ASSERT_TRUE(d.data) << key << ": " << d.error;
    }
    EXPECT_FALSE(decodeWeatherData(withCurrent("windDirection", absent)).data->currentWeather->windDirection);
    EXPECT_FALSE(decodeWeatherData(withCurrent("daylight", absent)).data->currentWeather->daylight);
  }
  // An integer written with a point is still an integer.
  EXPECT_EQ(decodeWeatherData(withCurrent("uvIndex", "3.0")).data->currentWeather->uvIndex, 3);
  // Daily only, and an empty day list.
  const WeatherDecoding dailyOnly = decodeWeatherData(
      R"({"forecastDaily": {"name": "d", "metadata": {"attributionURL": "", "expireTime": "", "latitude": 1,
          "longitude": 2, "readTime": "", "reportedTime": "", "units": "m", "version": 1, "sourceType": ""},
          "days": []}, "forecastHourly": {"hours": [1, 2]}})");
  // The hourly part holds plain numbers where records would be expected, and the document still
  // decodes, so that part is not looked into. An empty list of days is kept as an empty list and
  // not treated as a missing forecast.
  ASSERT_TRUE(dailyOnly.data) << dailyOnly.error;
  EXPECT_FALSE(dailyOnly.data->currentWeather);
  EXPECT_TRUE(dailyOnly.data->forecastDaily->days.empty());
}

TEST(WeatherData, ABrokenFieldFailsTheWholeDocument) {
  // Each text carries a single fault, and the whole message is compared, so the wording, the key
  // and the name of its object are all fixed here. 1e39 is a valid double but lies above the
  // largest float, about 3.4e38. Being optional does not excuse windDirection from its type: it
  // may be absent, but 1.5 fails the document.
  const struct {
    std::string text;
    std::string reason;
  } cases[] = {
      {withCurrent("cloudCoverLowAltPct", "remove"), "\"cloudCoverLowAltPct\" of currentWeather is missing"},
      {withCurrent("uvIndex", "null"), "\"uvIndex\" of currentWeather is null"},
      {withCurrent("uvIndex", "2.5"), "\"uvIndex\" of currentWeather is not an integer"},
      {withCurrent("uvIndex", "\"2\""), "\"uvIndex\" of currentWeather is not an integer"},
      {withCurrent("humidity", "\"0.5\""), "\"humidity\" of currentWeather is not a number"},
      {withCurrent("temperature", "1e39"), "\"temperature\" of currentWeather is beyond a 32-bit float"},
      {withCurrent("conditionCode", "7"), "\"conditionCode\" of currentWeather is not a text"},
      {withCurrent("daylight", "1"), "\"daylight\" of currentWeather is not true or false"},
      {withCurrent("windDirection", "1.5"), "\"windDirection\" of currentWeather is not an integer"},
      {R"({"currentWeather": []})", "currentWeather is not an object"},
      {"[]", "the answer is not an object"},
  };
  for (const auto& c : cases) {
    const WeatherDecoding d = decodeWeatherData(c.text);
    EXPECT_FALSE(d.data) << c.reason;
    EXPECT_EQ(d.error, c.reason);
  }
  const WeatherDecoding notJson = decodeWeatherData("<html>Bad Gateway</html>");
  EXPECT_FALSE(notJson.data);
  // rfind with position 0 finds the text only at the very start, so this checks the beginning of
  // the message and leaves the parser's own words after it open.
  EXPECT_EQ(notJson.error.rfind("the answer is not JSON", 0), 0u) << notJson.error;
  // The first 300 characters of a good answer are not a complete document, so a cut-off transfer
  // must not give partial data.
  EXPECT_FALSE(decodeWeatherData(fixture("daily.json").substr(0, 300)).data);
}

TEST(WeatherData, TimestampsAreUtc) {
  EXPECT_EQ(weatherTimestamp("2024-05-14T22:00:00Z"), utc(2024, 5, 14, 22));
  // 2024 is a leap year, so 29 February exists here; the same day in 2023 is refused below.
  EXPECT_EQ(weatherTimestamp("2024-02-29T00:00:59Z"), utc(2024, 2, 29, 0, 0, 59));
  // One form only is read: a T between date and time, whole seconds and a Z at the end. Fractions,
  // offsets and a space are refused even where the instant would be clear, and so are month 13,
  // hour 24 and the empty text.
  for (const char* bad : {"2024-05-14T22:00:00.000Z", "2024-05-14T22:00:00+02:00", "2024-05-14 22:00:00Z",
                          "2023-02-29T00:00:00Z", "2024-13-01T00:00:00Z", "2024-05-14T24:00:00Z", ""})
    EXPECT_FALSE(weatherTimestamp(bad)) << bad;
}

// Turns pairs of name and value into metadata entries. The record takes the value first and the
// name second, the other way round from the pairs, so the two must not be swapped when this is
// changed.
std::vector<MetaType> entries(std::initializer_list<std::pair<const char*, const char*>> list) {
  std::vector<MetaType> out;
  for (const auto& [name, value] : list) out.push_back(MetaType{std::string(value), name, std::string()});
  return out;
}

TEST(WeatherSettings, ReadsTheEntries) {
  // Without entries each setting has its default, and these are the values that an unreadable
  // entry falls back to in the table below.
  const auto none = weatherSettings({});
  EXPECT_EQ(none.forecast, ForecastType::currentWeather);
  EXPECT_EQ(none.style, 1);
  EXPECT_EQ(none.temp, TempsType::celsius);
  EXPECT_EQ(none.language, "en-US");
  EXPECT_EQ(none.city, "");

  // Each row sets one entry and checks the others for their defaults too. Names are compared
  // exactly, so "ForecastDaily" is not a forecast. A style is a whole integer with an optional
  // sign: "+2" gives 2 and "-1" gives -1, while " 2" and "2.0" leave the default 1. A temperature
  // unit needs its degree sign, so "F" alone stays Celsius.
  const struct {
    const char* name;
    const char* value;
    ForecastType forecast;
    std::int64_t style;
    TempsType temp;
    std::string language;
    bool rejected;
  } cases[] = {
      {"forecast", "forecastDaily", ForecastType::forecastDaily, 1, TempsType::celsius, "en-US", false},
      {"forecast", "forecastHourly", ForecastType::forecastHourly, 1, TempsType::celsius, "en-US", false},
      {"forecast", "ForecastDaily", ForecastType::currentWeather, 1, TempsType::celsius, "en-US", false},
      {"style", "+2", ForecastType::currentWeather, 2, TempsType::celsius, "en-US", false},
      {"style", " 2", ForecastType::currentWeather, 1, TempsType::celsius, "en-US", false},
      {"style", "2.0", ForecastType::currentWeather, 1, TempsType::celsius, "en-US", false},
      {"style", "-1", ForecastType::currentWeather, -1, TempsType::celsius, "en-US", false},
      {"temp", "\u00B0F", ForecastType::currentWeather, 1, TempsType::fahrenheit, "en-US", false},
      {"temp", "F", ForecastType::currentWeather, 1, TempsType::celsius, "en-US", false},
      {"temp", "\u00B0C", ForecastType::currentWeather, 1, TempsType::celsius, "en-US", false},
      {"language", "de-DE", ForecastType::currentWeather, 1, TempsType::celsius, "de-DE", false},
      {"language", "zh-Hant-TW", ForecastType::currentWeather, 1, TempsType::celsius, "zh-Hant-TW", false},
      {"language", "x/../../other?", ForecastType::currentWeather, 1, TempsType::celsius, "en-US", true},
      {"language", "de_DE", ForecastType::currentWeather, 1, TempsType::celsius, "en-US", true},
      {"language", "deutsch", ForecastType::currentWeather, 1, TempsType::celsius, "en-US", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + c.value);
    const auto s = weatherSettings(entries({{c.name, c.value}}));
    EXPECT_EQ(s.forecast, c.forecast);
    EXPECT_EQ(s.style, c.style);
    EXPECT_EQ(s.temp, c.temp);
    EXPECT_EQ(s.language, c.language);
    // Only a refused language is reported back, because it is replaced by "en-US" and the caller
    // can then tell this from a missing entry. The language becomes a segment of the request path,
    // so a value with slashes or a question mark would change the path itself.
    EXPECT_EQ(s.rejectedLanguage.has_value(), c.rejected);
  }
  EXPECT_EQ(weatherSettings(entries({{"city", "Berlin"}})).city, "Berlin");
  EXPECT_EQ(rawValue(TempsType::celsius), "metric");
  EXPECT_EQ(rawValue(TempsType::fahrenheit), "imperial");
}

TEST(WeatherRequest, PathAndDataSets) {
  // Both forecasts ask for the current weather as well, with the forecast named first.
  EXPECT_EQ(weatherDataSets(ForecastType::forecastDaily), "forecastDaily,currentWeather");
  EXPECT_EQ(weatherDataSets(ForecastType::forecastHourly), "forecastHourly,currentWeather");
  EXPECT_EQ(weatherDataSets(ForecastType::currentWeather), "currentWeather");
  // A coordinate is written with the fewest digits that read back as the same double, and with at
  // least one decimal. So 48 becomes "48.0", and 0.1 + 0.2 shows the digits that a rounded output
  // would hide.
  const struct {
    double value;
    const char* text;
  } coordinates[] = {{48.0, "48.0"},
                     {52.52437, "52.52437"},
                     {-0.1278, "-0.1278"},
                     {0.0, "0.0"},
                     {-33.0, "-33.0"},
                     {13.41053, "13.41053"},
                     {0.1 + 0.2, "0.30000000000000004"}};
  for (const auto& c : coordinates) EXPECT_EQ(weatherCoordinateText(c.value), c.text);
  EXPECT_EQ(weatherRequestPath("de-DE", 48.0, 11.5), "/api/v1/weather/de-DE/48.0/11.5");
}

TEST(WeatherFormats, TemperaturesAndWind) {
  // The number is padded to three places and followed by the degree sign and unit. Halves go to
  // the even neighbour: 22.5 gives 22 but 23.5 gives 24. For Fahrenheit the value is converted
  // first and rounded afterwards: 22.5 °C is 72.5 °F and gives 72. A value that rounds to zero
  // from below loses its minus sign, as -0.3 °C and -17.9 °C (-0.22 °F) do.
  const struct {
    float value;
    TempsType temp;
    const char* text;
  } temperatures[] = {
      {-0.3f, TempsType::celsius,
       "  0\u00B0"
       "C"},
      {22.5f, TempsType::celsius,
       " 22\u00B0"
       "C"},
      {23.5f, TempsType::celsius,
       " 24\u00B0"
       "C"},
      {5.0f, TempsType::celsius,
       "  5\u00B0"
       "C"},
      {-12.6f, TempsType::celsius,
       "-13\u00B0"
       "C"},
      {104.0f, TempsType::celsius,
       "104\u00B0"
       "C"},
      {0.0f, TempsType::fahrenheit,
       " 32\u00B0"
       "F"},
      {-17.9f, TempsType::fahrenheit,
       "  0\u00B0"
       "F"},
      {22.5f, TempsType::fahrenheit,
       " 72\u00B0"
       "F"},
      {-40.0f, TempsType::fahrenheit,
       "-40\u00B0"
       "F"},
  };
  for (const auto& t : temperatures) EXPECT_EQ(formattedTemperature(t.value, t.temp), t.text) << t.value;
  // The speed comes in km/h and is converted for the imperial unit before rounding: 12.3 km/h is
  // about 7.64 mph and gives 8, and 160 km/h is about 99.4 mph and gives 99.
  EXPECT_EQ(formattedWindSpeed(12.3f, TempsType::celsius), " 12 km/h");
  EXPECT_EQ(formattedWindSpeed(12.3f, TempsType::fahrenheit), "  8 mph");
  EXPECT_EQ(formattedWindSpeed(0.4f, TempsType::celsius), "  0 km/h");
  EXPECT_EQ(formattedWindSpeed(160.0f, TempsType::fahrenheit), " 99 mph");
}

TEST(WeatherFormats, HumidityIsRoundedUpWithoutTheFloatsError) {
  // A real fraction of a percent is rounded up, so 0.505 gives 51 and 0.071 gives 8. The float
  // nearest to 0.07 is slightly above it, about 0.0700000003, and rounding that up directly would
  // give 8 and not 7.
  const struct {
    float value;
    const char* text;
  } cases[] = {{0.15f, "15%"}, {0.5f, "50%"},  {0.505f, "51%"}, {0.0f, "0%"},  {1.0f, "100%"}, {0.27f, "27%"},
               {0.30f, "30%"}, {0.54f, "54%"}, {0.60f, "60%"},  {0.07f, "7%"}, {0.071f, "8%"}};
  for (const auto& c : cases) EXPECT_EQ(humidityText(c.value), c.text) << c.value;
  // No whole percentage of 0 ... 100 gains a point.
  for (int p = 0; p <= 100; ++p) EXPECT_EQ(humidityText(static_cast<float>(p) / 100.0f), std::to_string(p) + "%");
}

TEST(WeatherConditions, TheCatalogueByDayAndNight) {
  // An empty day or night text stands for a condition without a picture; it still has a
  // description and a symbol, as "Blizzard" does.
  const struct {
    const char* code;
    const char* description;
    const char* symbol;
    const char* day;
    const char* night;
  } table[] = {
      {"Blizzard", "Blizzard", "wind.snow", "", ""},
      {"BlowingSnow", "Blowing Snow", "wind.snow", "day_snow", "night_snow"},
      {"WintryMix", "Wintry Mix", "wind.snow", "", ""},
      {"BlowingDust", "Blowing Dust", "wind", "", ""},
      {"Breezy", "Breezy", "wind", "", ""},
      {"Windy", "Windy", "wind", "", ""},
      {"StrongStorms", "Strong Storms", "wind", "", ""},
      {"Clear", "Clear", "sun.max", "day_sun", "night"},
      {"MostlyClear", "Mostly Clear", "sun.min", "day_sun", "night"},
      {"Haze", "Haze", "sun.haze", "day_sun", "night"},
      {"Cloudy", "Cloudy", "cloud", "day_clouds", "night_clouds"},
      {"MostlyCloudy", "Mostly Cloudy", "cloud", "day_clouds", "night_clouds"},
      {"PartlyCloudy", "Partly Cloudy", "cloud.sun", "day_clouds", "night_clouds"},
      {"Drizzle", "Drizzle", "cloud.drizzle", "day_rain", "night_rain"},
      {"Rain", "Rain", "cloud.rain", "day_rain", "night_rain"},
      {"HeavyRain", "Heavy Rain", "cloud.heavyrain", "day_rain", "night_rain"},
      {"Flurries", "Flurries", "cloud.snow", "", ""},
      {"Snow", "Snow", "cloud.snow", "day_snow", "night_snow"},
      {"HeavySnow", "Heavy Snow", "cloud.snow", "day_snow", "night_snow"},
      {"Sleet", "Sleet", "cloud.sleet", "", ""},
      {"FreezingDrizzle", "Freezing Drizzle", "cloud.sleet", "", ""},
      {"FreezingRain", "Freezing Rain", "cloud.sleet", "", ""},
      {"Hail", "Hail", "cloud.hail", "", ""},
      {"Foggy", "Foggy", "cloud.fog", "day_fog", "night_fog"},
      {"Frigid", "Frigid", "snowflake", "", ""},
      {"Hot", "Hot", "thermometer.sun", "", ""},
      {"Smoky", "Smoky", "smoke", "", ""},
      {"SunFlurries", "Sun Flurries", "sun.snow", "", ""},
      {"SunShowers", "Sun Showers", "sun.rain", "", ""},
      {"Thunderstorms", "Thunderstorms", "cloud.sun.bolt", "", ""},
      {"IsolatedThunderstorms", "Isolated Thunderstorms", "cloud.sun.bolt", "", ""},
      {"ScatteredThunderstorms", "Scattered Thunderstorms", "cloud.sun.bolt", "day_thunderstorm", "night_thunderstorm"},
      {"Hurricane", "Hurricane", "hurricane", "", ""},
      {"TropicalStorm", "Tropical Storm", "hurricane", "", ""},
  };
  std::set<std::string> symbols;
  for (const auto& c : table) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(weatherConditionDescription(c.code, {"en-US"}), c.description);
    EXPECT_EQ(getSFSymbolName(std::string(c.code)), c.symbol);
    // Turns the table's empty text into an empty optional, so that "no picture" is compared as
    // such and not as a picture with an empty name.
    const auto orNone = [](const char* s) { return *s ? std::optional<std::string>(s) : std::nullopt; };
    EXPECT_EQ(weatherConditionPicture(c.code, true), orNone(c.day));
    // When the answer does not say whether it is day, the day's picture is used.
    EXPECT_EQ(weatherConditionPicture(c.code, std::nullopt), orNone(c.day));
    EXPECT_EQ(weatherConditionPicture(c.code, false), orNone(c.night));
    symbols.insert(c.symbol);
  }
  // The two counts guard the table itself: a dropped row changes the first, and a mistyped symbol
  // that adds or loses a distinct name changes the second.
  EXPECT_EQ(std::size(table), 34u);
  EXPECT_EQ(symbols.size(), 21u);
  // The key is the code with its first letter lower-cased; anything else names nothing.
  EXPECT_EQ(getSFSymbolName(std::string("mostlyCloudy")), "cloud");
  // Only the first letter's case is forgiving. "MOSTLYCLOUDY" differs in the other letters as well
  // and names nothing, and an unknown code has no text in any language, not even an English
  // fallback.
  for (const char* unknown : {"Tornado", "MOSTLYCLOUDY", "mostly_cloudy", ""}) {
    EXPECT_FALSE(getSFSymbolName(std::string(unknown))) << unknown;
    EXPECT_FALSE(weatherConditionDescription(unknown, {"en-US"}));
    EXPECT_FALSE(weatherConditionDescription(unknown, {"de-DE"}));
    EXPECT_FALSE(weatherConditionPicture(unknown, true));
  }
  EXPECT_FALSE(getSFSymbolName(std::nullopt));
}

// The first of the preferred languages that the catalogue has, by its primary subtag; English
// when it has none of them. Every condition has a text in every language.
TEST(WeatherConditions, TheTextInThePreferredLanguage) {
  // The languages come in the forms that systems use: "de_AT.UTF-8" and "FR" count as German and
  // French. The order of preference decides, so Japanese, which the catalogue lacks, is passed
  // over for French although German follows. English counts as a language of the catalogue, so
  // "en-GB" wins over a later "de-DE".
  const struct {
    std::vector<std::string> languages;
    const char* text;
  } cases[] = {
      {{"de-DE", "de", "en-US"}, "Leichter Schneefall"},
      {{"de_AT.UTF-8"}, "Leichter Schneefall"},
      {{"FR"}, "Quelques flocons"},
      {{"es-MX"}, "Nevisca"},
      {{"it-CH"}, "Neve debole"},
      {{"IT"}, "Neve debole"},
      {{"ja-JP", "fr-CA", "de"}, "Quelques flocons"},
      {{"ja-JP", "pt-BR"}, "Flurries"},
      {{"en-GB", "de-DE"}, "Flurries"},
      {{"C"}, "Flurries"},
      {{}, "Flurries"},
  };
  for (const auto& c : cases) {
    // front() must not be called on an empty list, and one row has no languages, so that row gets
    // a name of its own.
    SCOPED_TRACE(c.languages.empty() ? std::string("none") : c.languages.front());
    EXPECT_EQ(weatherConditionDescription("Flurries", c.languages), c.text);
  }
  for (const std::string_view language : kWeatherConditionLanguages) {
    // Collects the texts of six different conditions in one language. A set keeps equal texts
    // once, so fewer than six at the end means that two conditions share a text.
    std::set<std::string> texts;
    for (const char* code : {"Clear", "Cloudy", "Rain", "Snow", "Thunderstorms", "TropicalStorm"}) {
      const auto text = weatherConditionDescription(code, {std::string(language)});
      ASSERT_TRUE(text) << code;
      EXPECT_FALSE(text->empty()) << language << " " << code;
      texts.insert(*text);
    }
    EXPECT_EQ(texts.size(), 6u) << language;
  }
}

TEST(WeatherFormats, DayLabels) {
  const TimeZone berlin = *TimeZone::named("Europe/Berlin");
  const TimeZone newYork = *TimeZone::named("America/New_York");
  // A day of the service: Berlin's 2026-12-16 runs from 23:00 UTC the day before.
  DayForecast wednesday{"2026-12-15T23:00:00Z", "2026-12-16T23:00:00Z", "Rain", 9, 3, 0};
  // Starts at the very instant at which `wednesday` ends, which the cases at 23:00 UTC rely on.
  DayForecast thursday{"2026-12-16T23:00:00Z", "2026-12-17T23:00:00Z", "Rain", 9, 3, 0};
  // 10:00 in Berlin, well inside `wednesday`.
  const TimePoint morning = utc(2026, 12, 16, 9);
  // The label is the word for today when `now` falls into the day, and otherwise the short weekday
  // in the zone and language given. The German short forms keep their full stop, as in "Do." and
  // "Mi.".
  const struct {
    DayForecast day;
    TimePoint now;
    const TimeZone* zone;
    const char* language;
    const char* label;
  } cases[] = {
      {wednesday, morning, &berlin, "en-US", "Today"},
      {wednesday, morning, &berlin, "de-DE", "Heute"},
      {thursday, morning, &berlin, "en-US", "Thu"},
      {thursday, morning, &berlin, "de-DE", "Do."},
      {wednesday, utc(2026, 12, 18, 9), &berlin, "en-US", "Wed"},
      // At the instant one day ends and the next begins, only the next one is today.
      {wednesday, utc(2026, 12, 16, 23), &berlin, "en-US", "Wed"},
      {thursday, utc(2026, 12, 16, 23), &berlin, "en-US", "Today"},
      // A day in New York: 05:00 UTC to 05:00 UTC is Wednesday there, and seen from Berlin.
      {DayForecast{"2026-12-16T05:00:00Z", "2026-12-17T05:00:00Z", "Rain", 9, 3, 0}, utc(2026, 12, 20), &newYork,
       "en-US", "Wed"},
      {DayForecast{"2026-12-16T05:00:00Z", "2026-12-17T05:00:00Z", "Rain", 9, 3, 0}, utc(2026, 12, 20), &berlin,
       "en-US", "Wed"},
      // A day of UTC midnights seen from Berlin.
      {DayForecast{"2026-12-16T00:00:00Z", "2026-12-17T00:00:00Z", "Rain", 9, 3, 0}, utc(2026, 12, 20), &berlin,
       "de-DE", "Mi."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.day.forecastStart + " " + c.language);
    EXPECT_EQ(formattedDay(c.day, c.now, *c.zone, c.language), c.label);
  }
  // A start without a time of day cannot be read as a timestamp, so there is no label, not even a
  // guessed one.
  EXPECT_FALSE(formattedDay(DayForecast{"2026-12-16", "2026-12-17T00:00:00Z", "", 0, 0, 0}, morning, berlin, "en"));
  // The start belongs to the day and the end does not. Two neighbouring days therefore never both
  // count as today.
  EXPECT_TRUE(isToday(wednesday, utc(2026, 12, 15, 23)));
  EXPECT_FALSE(isToday(wednesday, utc(2026, 12, 16, 23)));

  WeatherData data = *decodeWeatherData(fixture("current.json")).data;
  // The current temperature goes with a day only while that day is today, so at the same instant
  // Wednesday has one and Thursday has none.
  EXPECT_EQ(currentTemperature(data, wednesday, morning), 22.5);
  EXPECT_FALSE(currentTemperature(data, thursday, morning));
  // Without current weather even today has no current temperature.
  data.currentWeather.reset();
  EXPECT_FALSE(currentTemperature(data, wednesday, morning));

  // A local time that already has its fields, so no zone is involved in the formatting below.
  LocalDateTime at{2026, 12, 16, 9, 5, 7};
  EXPECT_EQ(formattedLocalTime(at, "EEEE", "en-US"), "Wednesday");
  EXPECT_EQ(formattedLocalTime(at, "MMM d, yyyy", "en-US"), "Dec 16, 2026");
  // The names follow the language, but the pattern keeps its order of month, day and year; it is
  // not rearranged to the usual German form.
  EXPECT_EQ(formattedLocalTime(at, "EE, MMM d, yyyy", "de-DE"), "Mi., Dez. 16, 2026");
  EXPECT_EQ(formattedLocalTime(at, "HH:mm:ss", "en-US"), "09:05:07");
}

// The first pair is the span over all days, which sets the scale, and the second is the one day's
// range, which the bar covers. Without a value there is no knob. The field names are spelled as
// the record has them.
GaugeData gauge(double lo, double hi, double dayLo, double dayHi, std::optional<double> value = std::nullopt) {
  GaugeData g;
  g.value = value;
  g.minimunValue = lo;
  g.maximimValue = hi;
  g.minimunTrackValue = dayLo;
  g.maximimTrackValue = dayHi;
  return g;
}

TEST(RangeGauge, BarKnobAndLabels) {
  // W = 0.8 × 250 = 200; h = 30 gives a bar 3 high.
  const GaugeRowLayout l = gaugeRowLayout(gauge(2, 22, 7, 17), 250, 30);
  EXPECT_DOUBLE_EQ(l.areaWidth, 200);
  EXPECT_DOUBLE_EQ(l.barWidth, 100);
  EXPECT_DOUBLE_EQ(l.barX, 50);
  EXPECT_DOUBLE_EQ(l.areaHeight, 3);
  EXPECT_FALSE(l.hasKnob);
  EXPECT_EQ(l.minimumLabel, "7\u00B0");
  EXPECT_EQ(l.maximumLabel, "17\u00B0");

  // `t` is the value's place within the day's range, held between 0 and 1: 12 lies halfway between
  // 7 and 17, while 20 and 5 lie outside and stop at the ends.
  const struct {
    double value;
    double t;
  } knobs[] = {{20, 1}, {5, 0}, {12, 0.5}, {17, 1}, {7, 0}};
  for (const auto& k : knobs) {
    const GaugeRowLayout withValue = gaugeRowLayout(gauge(2, 22, 7, 17, k.value), 250, 30);
    ASSERT_TRUE(withValue.hasKnob);
    // The knob is as wide as the bar is high, 3 points, so its left edge travels 100 − 3 = 97
    // points and the knob never leaves the bar. The value 12 puts it at 48.5, counted from the
    // start of the bar and not of the row.
    EXPECT_DOUBLE_EQ(withValue.knobX, (100 - 3) * k.t) << k.value;
  }

  // Overflow: 30 high, 400 wide needs 320 + 3 × 30 = 410, centred 5 beyond each side.
  const GaugeRowLayout wide = gaugeRowLayout(gauge(0, 10, 0, 10), 400, 30);
  // The label's width and font size follow the height alone, 1.5 × 30 and 0.5 × 30. The two labels
  // make up the 90 points that are added to the bar's area of 320.
  EXPECT_DOUBLE_EQ(wide.labelWidth, 45);
  EXPECT_DOUBLE_EQ(wide.fontSize, 15);
  EXPECT_DOUBLE_EQ(wide.areaWidth, 320);
  EXPECT_DOUBLE_EQ(wide.rowX, -5);
  // A bar at least one point high.
  EXPECT_DOUBLE_EQ(gaugeRowLayout(gauge(0, 10, 0, 10), 100, 4).areaHeight, 1);

  // The decimals are cut off and not rounded, unlike in formattedTemperature(): 12.9 gives 12 and
  // -3.7 gives -3. A result of zero has no minus sign, and a value that is not finite is shown as
  // two dashes.
  const struct {
    double value;
    const char* text;
  } labels[] = {{12.9, "12\u00B0"}, {-0.6, "0\u00B0"}, {-3.7, "-3\u00B0"},    {0, "0\u00B0"},
                {35, "35\u00B0"},   {NAN, "--\u00B0"}, {INFINITY, "--\u00B0"}};
  for (const auto& c : labels) EXPECT_EQ(gaugeLabel(c.value), c.text) << c.value;
}

TEST(RangeGauge, ColoursFollowTheAbsoluteValues) {
  // 7 ... 17: from between cyan and the pale colour, through the pale one at 8.75, to just short
  // of yellow.
  const GaugeRowLayout l = gaugeRowLayout(gauge(2, 22, 7, 17), 250, 30);
  // The stops are the two ends of the bar and the scale's own colours that lie between them; here
  // only the pale one at 8.75 does. In the last case below, -5 ... 40 takes in all five, which
  // makes 7 stops.
  ASSERT_EQ(l.colours.size(), 3u);
  EXPECT_DOUBLE_EQ(l.colours[0].position, 0);
  // Positions run from 0 to 1 along the bar: (8.75 − 7) / 10 = 0.175.
  EXPECT_NEAR(l.colours[1].position, 0.175, 1e-12);
  EXPECT_NEAR(l.colours[1].red, 179 / 255.0, 1e-12);
  EXPECT_NEAR(l.colours[1].green, 217 / 255.0, 1e-12);
  EXPECT_DOUBLE_EQ(l.colours[2].position, 1);
  // At 7, 0.8 of the way from cyan to the pale colour.
  EXPECT_NEAR(l.colours[0].red, 0.8 * 179 / 255.0, 1e-12);
  // At 17, 16/17.5... of the way from the pale colour to yellow: blue nearly gone.
  EXPECT_NEAR(l.colours[2].blue, 215 / 255.0 * (1 - (17 - 8.75) / 8.75), 1e-12);
  EXPECT_GT(l.colours[2].blue, 0);

  // Below 0 the bar stays cyan, above 35 red.
  const GaugeRowLayout cold = gaugeRowLayout(gauge(-20, 0, -20, -10), 250, 30);
  for (const auto& stop : cold.colours) {
    EXPECT_EQ(stop.red, 0);
    EXPECT_EQ(stop.green, 1);
    EXPECT_EQ(stop.blue, 1);
  }
  // Starts at 36, just above the scale's end at 35, so nothing of the colours before red may show.
  const GaugeRowLayout hot = gaugeRowLayout(gauge(30, 50, 36, 50), 250, 30);
  for (const auto& stop : hot.colours) {
    EXPECT_EQ(stop.red, 1);
    EXPECT_EQ(stop.green, 0);
  }
  // A bar over the whole scale keeps all five colours at their places.
  EXPECT_EQ(gaugeRowLayout(gauge(-5, 40, -5, 40), 250, 30).colours.size(), 7u);
}

TEST(RangeGauge, AnEmptyRangeDrawsAFullBarWithTheKnobAtItsStart) {
  // Three ways to an undefined fraction: a span without width, a day without width inside a normal
  // span, and a value that is not a number.
  for (const GaugeData& g : {gauge(5, 5, 5, 5, 5.0), gauge(2, 22, 9, 9, 12.0), gauge(2, 22, 7, 17, NAN)}) {
    const GaugeRowLayout l = gaugeRowLayout(g, 250, 30);
    // The third case has a normal day's range, so only the first two have to fill the area of 200
    // points.
    if (g.maximimTrackValue == g.minimunTrackValue) {
      EXPECT_DOUBLE_EQ(l.barX, 0);
      EXPECT_DOUBLE_EQ(l.barWidth, 200);
    }
    EXPECT_TRUE(std::isfinite(l.barWidth));
    // In the second case the value 12 is above the day's 9 and would normally push the knob to the
    // end. With an empty range there is no place to compute, so it stays at the start, as it does
    // for NAN.
    EXPECT_DOUBLE_EQ(l.knobX, 0);
    // A division by a width of zero would show up here as NAN or infinity in the stops.
    for (const auto& stop : l.colours) EXPECT_TRUE(std::isfinite(stop.red) && std::isfinite(stop.position));
  }
}

TEST(RangeGauge, TheForecastsSpan) {
  // Takes the lower value first for easy reading and hands the record its maximum first.
  auto day = [](float lo, float hi) { return DayForecast{"", "", "", hi, lo, 0}; };
  // Without days there is no span at all, rather than one from 0 to 0.
  EXPECT_FALSE(forecastSpan({}));
  const auto one = forecastSpan({day(3, 9)});
  EXPECT_EQ(one->minimum, 3);
  EXPECT_EQ(one->maximum, 9);
  // The minimum and maximum may come from different days: -3.7 is from the second and 15.2 from
  // the last. The day with NAN on both sides is passed over and must not spoil the days around it.
  const auto many = forecastSpan({day(3, 9), day(-3.7f, 0.6f), day(NAN, NAN), day(2, 15.2f)});
  // Compared as floats, because the day's values were floats: widened to double, -3.7f is not the
  // same number as -3.7.
  EXPECT_FLOAT_EQ(static_cast<float>(many->minimum), -3.7f);
  EXPECT_FLOAT_EQ(static_cast<float>(many->maximum), 15.2f);
}

}  // namespace
}  // namespace oblanto
