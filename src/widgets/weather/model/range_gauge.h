#pragma once

// The range gauge of the daily forecast: one value range (a day's low to high) drawn as a
// coloured bar on a track that stands for a wider range (the lowest low to the highest high),
// with a knob at a current value, and the range's ends labelled in whole degrees.

#include <optional>
#include <string>
#include <vector>

#include "widgets/weather/model/weather_data.h"

namespace oblanto {

struct GaugeData {
  std::string id;  // a fresh UUID for every record; it carries no meaning
  std::optional<double> value;
  double minimunValue = 0;
  double maximimValue = 0;
  double minimunTrackValue = 0;
  double maximimTrackValue = 0;
};

struct GaugeColourStop {
  double position = 0;  // 0 ... 1 along the bar
  double red = 0, green = 0, blue = 0, alpha = 1;
};

// A row of w × h: left label, bar area, right label, side by side and centred as a whole (they
// keep their sizes when they need more than w, overflowing both sides alike).
struct GaugeRowLayout {
  double labelWidth = 0;
  double fontSize = 0;    // semibold
  double areaWidth = 0;   // the track, W = 0.8 w
  double areaHeight = 0;  // at most 0.1 h, at least 1
  double rowX = 0;        // where the three start; negative when they overflow
  double barX = 0;        // from the track's leading end
  double barWidth = 0;
  std::string minimumLabel, maximumLabel;
  // The bar's colours: the temperature scale 0 (cyan) ... 35 (red) laid over the bar's range,
  // clipped to the bar.
  std::vector<GaugeColourStop> colours;
  bool hasKnob = false;
  double knobX = 0;  // from the bar's leading end; the knob is areaHeight wide
};

// An empty range (the track's or the bar's) draws a full-width bar with the knob at its start.
GaugeRowLayout gaugeRowLayout(const GaugeData& data, double w, double h);

// "%lld°" of the value truncated toward zero (12.9 is 12°, -0.6 is 0°, -3.7 is -3°); "--°" for a
// value without an integer form.
std::string gaugeLabel(double value);

// The lowest low and highest high of the days, scanning in order; a NaN never replaces the
// running value. None for no days.
struct TemperatureSpan {
  double minimum = 0, maximum = 0;
};
std::optional<TemperatureSpan> forecastSpan(const std::vector<DayForecast>& days);

}  // namespace oblanto
