/*
 * Works out the geometry, labels and colours of one forecast row without drawing anything.
 * gaugeRowLayout places the bar within the wider range, then cuts the fixed temperature scale to
 * the bar's own values through scaleAt, and finally sets the knob. forecastSpan finds the lowest
 * and highest temperatures over several days.
 */
#include "widgets/weather/model/range_gauge.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace oblanto {
namespace {

struct Rgb {
  double r, g, b;
};
// Cyan, "b3d9d7", yellow, orange, red at the values 0, 8.75, 17.5, 26.25 and 35.
constexpr std::array<Rgb, 5> kScale{
    {{0, 1, 1}, {179 / 255.0, 217 / 255.0, 215 / 255.0}, {1, 1, 0}, {1, 165 / 255.0, 0}, {1, 0, 0}}};
constexpr double kScaleTop = 35;

// The scale's colour at a fraction u of it, clamped to its ends.
GaugeColourStop scaleAt(double u, double position) {
  // NaN is replaced first, since clamp would let it through and it cannot be cast to an index.
  u = std::clamp(std::isnan(u) ? 0.0 : u, 0.0, 1.0);
  const double at = u * (kScale.size() - 1);
  // Capped at 3 so that i + 1 exists: u = 1 gives at = 4, i = 3 and f = 1, which is pure red.
  const auto i = std::min<std::size_t>(static_cast<std::size_t>(at), kScale.size() - 2);
  const double f = at - static_cast<double>(i);
  const Rgb& a = kScale[i];
  const Rgb& b = kScale[i + 1];
  return {position, a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, 1};
}

}  // namespace

std::string gaugeLabel(double value) {
  const double whole = std::trunc(value);
  // The bounds keep the cast within long long; NaN and infinities are caught by isfinite.
  if (!std::isfinite(whole) || whole < -9.2e18 || whole > 9.2e18) return "--\u00B0";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%lld\u00B0", static_cast<long long>(whole));
  return buffer;
}

GaugeRowLayout gaugeRowLayout(const GaugeData& data, double w, double h) {
  GaugeRowLayout l;
  l.labelWidth = 1.5 * h;
  l.fontSize = 0.5 * h;
  l.areaWidth = 0.8 * w;
  l.areaHeight = std::max(1.0, 0.1 * h);
  // For w = 400 and h = 40 the row needs 320 + 2 * 60 = 440, so it starts at -20.
  l.rowX = (w - (l.areaWidth + 2 * l.labelWidth)) / 2;
  l.minimumLabel = gaugeLabel(data.minimunTrackValue);
  l.maximumLabel = gaugeLabel(data.maximimTrackValue);

  const double range = data.maximimValue - data.minimunValue;
  const double lo = data.minimunTrackValue;
  const double span = data.maximimTrackValue - lo;
  // Written as negations so that a NaN range counts as empty too.
  const bool empty = !(range > 0) || !(span > 0);
  if (empty) {
    l.barX = 0;
    l.barWidth = l.areaWidth;
  } else {
    // The "Track" fields bound the bar, the others the wide range. With 0 to 40 outside, 10 to 20
    // inside and an area of 320, the bar starts at 80 and is 80 wide.
    l.barX = (lo - data.minimunValue) / range * l.areaWidth;
    l.barWidth = span / range * l.areaWidth;
  }

  // The bar from p = 0 to 1 shows the values lo ... lo + span, which lie at u = value / 35 of the
  // scale; the scale's stops that fall inside the bar are kept at their places.
  if (!(span > 0)) {
    l.colours = {scaleAt(lo / kScaleTop, 0), scaleAt(lo / kScaleTop, 1)};
  } else {
    auto uAt = [&](double p) { return (lo + p * span) / kScaleTop; };
    l.colours.push_back(scaleAt(uAt(0), 0));
    for (std::size_t i = 0; i < kScale.size(); ++i) {
      const double value = kScaleTop * static_cast<double>(i) / (kScale.size() - 1);
      const double p = (value - lo) / span;
      // Strict bounds avoid doubling the end stops. For 10 to 20 just 17.5 falls inside, at p =
      // 0.75.
      if (p > 0 && p < 1) l.colours.push_back(scaleAt(value / kScaleTop, p));
    }
    l.colours.push_back(scaleAt(uAt(1), 1));
  }

  if (data.value) {
    l.hasKnob = true;
    const double v = *data.value;
    double t = 0;
    if (!empty && !std::isnan(v)) t = v < lo ? 0 : v > data.maximimTrackValue ? 1 : (v - lo) / span;
    // The knob's own width is taken off, so at t = 1 it ends flush with the bar. A bar of 80 with
    // a knob of 4 puts the midpoint at 38.
    l.knobX = (l.barWidth - l.areaHeight) * t;
  }
  return l;
}

std::optional<TemperatureSpan> forecastSpan(const std::vector<DayForecast>& days) {
  if (days.empty()) return std::nullopt;
  // Starting from the first day rather than from zero keeps a negative maximum for days that are
  // all below zero.
  TemperatureSpan s{days.front().temperatureMin, days.front().temperatureMax};
  for (const DayForecast& d : days) {
    if (d.temperatureMin < s.minimum) s.minimum = d.temperatureMin;
    if (d.temperatureMax > s.maximum) s.maximum = d.temperatureMax;
  }
  return s;
}

}  // namespace oblanto
