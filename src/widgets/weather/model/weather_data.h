#pragma once

// The weather service's answer, as far as the weather component reads it. Every key is spelt like
// its field. Optional fields may be missing or null; every other one is required, and a required
// key that is missing, null or of the wrong type fails the whole document.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/model/clock.h"

namespace oblanto {

// The description of one data set.
struct MetaData {
  std::string attributionURL;
  std::string expireTime;
  float latitude = 0;
  float longitude = 0;
  std::string readTime;
  std::string reportedTime;
  std::string units;
  std::int64_t version = 0;
  std::string sourceType;
};

struct CurrentWeather {
  std::string name;
  MetaData metadata;
  std::string asOf;
  std::optional<float> cloudCover;
  float cloudCoverLowAltPct = 0;
  float cloudCoverMidAltPct = 0;
  float cloudCoverHighAltPct = 0;
  std::string conditionCode;
  std::optional<bool> daylight;
  float humidity = 0;  // a fraction, 0 ... 1
  float precipitationIntensity = 0;
  float pressure = 0;
  std::string pressureTrend;
  float temperature = 0;  // degrees Celsius
  float temperatureApparent = 0;
  float temperatureDewPoint = 0;
  std::int64_t uvIndex = 0;
  float visibility = 0;
  std::optional<std::int64_t> windDirection;
  std::optional<float> windGust;
  float windSpeed = 0;  // km/h
};

struct DayForecast {
  std::string forecastStart;
  std::string forecastEnd;
  std::string conditionCode;
  float temperatureMax = 0;
  float temperatureMin = 0;
  float precipitationChance = 0;

  // The instants of the texts "yyyy-MM-dd'T'HH:mm:ss'Z'", read as UTC (the Z says so); none for
  // a text of any other form.
  std::optional<TimePoint> forecastStartDate() const;
  std::optional<TimePoint> forecastEndDate() const;

  bool operator==(const DayForecast&) const = default;
};

struct ForecastDaily {
  std::string name;
  MetaData metadata;
  std::vector<DayForecast> days;
};

struct WeatherData {
  std::optional<CurrentWeather> currentWeather;
  std::optional<ForecastDaily> forecastDaily;
};

struct WeatherDecoding {
  std::optional<WeatherData> data;  // none when the document failed
  std::string error;                // why, e.g. `"uvIndex" of currentWeather is null`
};

// The whole document or an error; there is no partial result.
WeatherDecoding decodeWeatherData(std::string_view json);

// "yyyy-MM-dd'T'HH:mm:ss'Z'" as a UTC instant.
std::optional<TimePoint> weatherTimestamp(std::string_view text);

}  // namespace oblanto
