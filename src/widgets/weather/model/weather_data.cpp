/*
 * Decodes the weather service's JSON answer into plain structs and reads its UTC timestamps. The
 * text is parsed first; then each record is wrapped in a small reader that checks presence, type
 * and range key by key, and the decode functions copy the values into the structs. The first
 * violation throws, which abandons the whole document, and the entry point turns the exception
 * into an error text. Timestamps are kept as texts while decoding and are converted only on
 * request, so a malformed one does not fail the document.
 */
#include "widgets/weather/model/weather_data.h"

#include <nlohmann/json.hpp>

#include <cfloat>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace oblanto {
namespace {

using nlohmann::json;

// Carries the message for a broken type rule up to decodeWeatherData, which catches it and returns
// its text as the error.
struct DecodeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads the keys of one record with the answer's type rules; `where` names the record in errors.
class Fields {
 public:
  // Only a reference to the object is kept, so the JSON document must outlive the reader. The
  // check comes first because find() on a list or a text finds nothing: without it an answer of []
  // would pass as a document with both data sets absent.
  Fields(const json& object, std::string where) : object_(object), where_(std::move(where)) {
    if (!object_.is_object()) throw DecodeError(where_ + " is not an object");
  }

  // Missing and null count as the same here. The pointer leads into the document and is not owned
  // by the caller.
  const json* optional(const char* key) const {
    const auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) return nullptr;
    return &*it;
  }
  // Unlike optional(), this tells a missing key from a null one, so that the error names the
  // actual cause.
  const json& required(const char* key) const {
    const auto it = object_.find(key);
    if (it == object_.end()) throw DecodeError(quoted(key) + " is missing");
    if (it->is_null()) throw DecodeError(quoted(key) + " is null");
    return *it;
  }

  std::string text(const char* key) const { return textOf(key, required(key)); }
  float real(const char* key) const { return floatOf(key, required(key)); }
  std::int64_t integer(const char* key) const { return integerOf(key, required(key)); }
  bool flag(const char* key) const { return flagOf(key, required(key)); }

  // Optional covers absence only: a value that is present but of the wrong type still throws, as
  // it does for a required key.
  std::optional<float> optionalReal(const char* key) const {
    const json* v = optional(key);
    return v ? std::optional<float>(floatOf(key, *v)) : std::nullopt;
  }
  std::optional<std::int64_t> optionalInteger(const char* key) const {
    const json* v = optional(key);
    return v ? std::optional<std::int64_t>(integerOf(key, *v)) : std::nullopt;
  }
  std::optional<bool> optionalFlag(const char* key) const {
    const json* v = optional(key);
    return v ? std::optional<bool>(flagOf(key, *v)) : std::nullopt;
  }

  // Lets a nested record name its parent in errors, as in "metadata of currentWeather".
  const std::string& where() const { return where_; }

 private:
  std::string quoted(const char* key) const { return "\"" + std::string(key) + "\" of " + where_; }

  std::string textOf(const char* key, const json& v) const {
    if (!v.is_string()) throw DecodeError(quoted(key) + " is not a text");
    return v.get<std::string>();
  }
  float floatOf(const char* key, const json& v) const {
    if (!v.is_number()) throw DecodeError(quoted(key) + " is not a number");
    const double d = v.get<double>();
    // The range is checked on the double, before narrowing, because converting a value beyond the
    // float range is undefined behaviour. 1e39 is a valid double but fails here.
    if (!std::isfinite(d) || std::fabs(d) > FLT_MAX) throw DecodeError(quoted(key) + " is beyond a 32-bit float");
    return static_cast<float>(d);
  }
  std::int64_t integerOf(const char* key, const json& v) const {
    // The unsigned case must come first: the parser stores non-negative integers as unsigned, and
    // is_number_integer() is true for those as well. Above 9223372036854775807 the cast would no
    // longer keep the value, so it is refused.
    if (v.is_number_unsigned()) {
      if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        throw DecodeError(quoted(key) + " is beyond a 64-bit integer");
      return static_cast<std::int64_t>(v.get<std::uint64_t>());
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_float()) {
      // A whole number written with a point (3.0) is an integer; a fraction is not.
      const double d = v.get<double>();
      // Both limits are powers of two that a double holds exactly. The upper one is exclusive,
      // since 2^63 itself no longer fits. 3.0 becomes 3, while 3.5 fails the trunc test.
      if (std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
        return static_cast<std::int64_t>(d);
      throw DecodeError(quoted(key) + " is not an integer");
    }
    throw DecodeError(quoted(key) + " is not an integer");
  }
  bool flagOf(const char* key, const json& v) const {
    if (!v.is_boolean()) throw DecodeError(quoted(key) + " is not true or false");
    return v.get<bool>();
  }

  const json& object_;
  std::string where_;
};

MetaData decodeMetaData(const json& v, const std::string& where) {
  Fields f(v, "metadata of " + where);
  MetaData m;
  m.attributionURL = f.text("attributionURL");
  m.expireTime = f.text("expireTime");
  m.latitude = f.real("latitude");
  m.longitude = f.real("longitude");
  m.readTime = f.text("readTime");
  m.reportedTime = f.text("reportedTime");
  m.units = f.text("units");
  m.version = f.integer("version");
  m.sourceType = f.text("sourceType");
  return m;
}

// Fields are read in the order written, so when several are bad the error names the first of them.
CurrentWeather decodeCurrentWeather(const json& v) {
  Fields f(v, "currentWeather");
  CurrentWeather c;
  c.name = f.text("name");
  c.metadata = decodeMetaData(f.required("metadata"), f.where());
  c.asOf = f.text("asOf");
  c.cloudCover = f.optionalReal("cloudCover");
  c.cloudCoverLowAltPct = f.real("cloudCoverLowAltPct");
  c.cloudCoverMidAltPct = f.real("cloudCoverMidAltPct");
  c.cloudCoverHighAltPct = f.real("cloudCoverHighAltPct");
  c.conditionCode = f.text("conditionCode");
  c.daylight = f.optionalFlag("daylight");
  c.humidity = f.real("humidity");
  c.precipitationIntensity = f.real("precipitationIntensity");
  c.pressure = f.real("pressure");
  c.pressureTrend = f.text("pressureTrend");
  c.temperature = f.real("temperature");
  c.temperatureApparent = f.real("temperatureApparent");
  c.temperatureDewPoint = f.real("temperatureDewPoint");
  c.uvIndex = f.integer("uvIndex");
  c.visibility = f.real("visibility");
  c.windDirection = f.optionalInteger("windDirection");
  c.windGust = f.optionalReal("windGust");
  c.windSpeed = f.real("windSpeed");
  return c;
}

DayForecast decodeDay(const json& v, std::size_t index) {
  // The index counts from 0, so an error in the first entry speaks of "day 0 of forecastDaily".
  Fields f(v, "day " + std::to_string(index) + " of forecastDaily");
  DayForecast d;
  d.forecastStart = f.text("forecastStart");
  d.forecastEnd = f.text("forecastEnd");
  d.conditionCode = f.text("conditionCode");
  d.temperatureMax = f.real("temperatureMax");
  d.temperatureMin = f.real("temperatureMin");
  d.precipitationChance = f.real("precipitationChance");
  return d;
}

ForecastDaily decodeForecastDaily(const json& v) {
  Fields f(v, "forecastDaily");
  ForecastDaily daily;
  daily.name = f.text("name");
  daily.metadata = decodeMetaData(f.required("metadata"), f.where());
  const json& days = f.required("days");
  if (!days.is_array()) throw DecodeError("\"days\" of forecastDaily is not a list");
  daily.days.reserve(days.size());
  // One bad day fails the whole forecast, and with it the document. An empty list is accepted and
  // leaves no days.
  for (std::size_t i = 0; i < days.size(); ++i) daily.days.push_back(decodeDay(days[i], i));
  return daily;
}

// Reads exactly `count` decimal digits: "07" gives 7, while a sign, a space or a letter gives -1.
// The caller must make sure that the range lies inside the text.
int digits(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Days from 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the year before. That puts
  // the leap day at the very end of the year, where it shifts no other month.
  y -= m <= 2;
  // Division truncates towards zero, so 399 is subtracted first for a negative year to round down.
  // January of year 0 has y = -1 and lands in era -1.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // The day of the year counted from 1 March. The unsigned sum wraps on purpose: March gives 3 - 3
  // = 0 and January 1 + 9 = 10.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 moves day 0 to 1970-01-01. For that date y is
  // 1969, era 4, yoe 369, doy 306 and doe 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

// The length is tested first, which makes the fixed positions below valid to read.
std::optional<TimePoint> weatherTimestamp(std::string_view text) {
  // yyyy-MM-ddTHH:mm:ssZ
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
      text[19] != 'Z')
    return std::nullopt;
  const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
  const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
  // The lower bounds also catch the -1 that digits() returns for a non-digit. A leap second
  // written as 60 is refused.
  if (year < 0 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59)
    return std::nullopt;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month has been checked by now, so the index stays inside the table. 2024-02-29 passes with
  // 29 days; 2023-02-29 is refused.
  const int monthDays = kDays[month - 1] + (month == 2 && leapYear(year) ? 1 : 0);
  if (day > monthDays) return std::nullopt;
  const std::int64_t seconds = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                               hour * 3600 + minute * 60 + second;
  return TimePoint{std::chrono::seconds(seconds)};
}

std::optional<TimePoint> DayForecast::forecastStartDate() const { return weatherTimestamp(forecastStart); }
std::optional<TimePoint> DayForecast::forecastEndDate() const { return weatherTimestamp(forecastEnd); }

WeatherDecoding decodeWeatherData(std::string_view text) {
  json document;
  try {
    document = json::parse(text.begin(), text.end());
  } catch (const json::exception& e) {
    // Broken syntax gets its own wording, which sets it apart from a well-formed answer that
    // breaks a type rule.
    return {std::nullopt, std::string("the answer is not JSON (") + e.what() + ")"};
  }
  try {
    Fields f(document, "the answer");
    WeatherData data;
    // A data set that is absent or null stays empty and is no error, so {} decodes successfully
    // with neither of them.
    if (const json* v = f.optional("currentWeather")) data.currentWeather = decodeCurrentWeather(*v);
    if (const json* v = f.optional("forecastDaily")) data.forecastDaily = decodeForecastDaily(*v);
    return {std::move(data), {}};
  } catch (const DecodeError& e) {
    return {std::nullopt, e.what()};
  } catch (const json::exception& e) {
    return {std::nullopt, e.what()};
  }
}

}  // namespace oblanto
