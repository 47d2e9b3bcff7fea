/*
 * Gathers a slider's settings from its content and parses the numbers written as text.
 * readSliderSettings lays what the content gives over the struct's defaults, with metadataText as
 * the fallback source for icon, setter and getter. pollInterval relies on strictNumber, so a
 * malformed interval counts as missing.
 */
#include "media/slider/model/slider_settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace oblanto {

bool SliderSettings::hasInputRange() const {
  // Equal bounds would make the mapping divide by zero. A reversed range, such as 10 down to 0, is
  // accepted.
  return std::isfinite(inputMin) && std::isfinite(inputMax) && inputMax != inputMin;
}

std::string metadataText(const ContentType& content, const std::string& name) {
  // The first match ends the search even when it has no value, so a later entry of the same name
  // is not consulted.
  for (const MetaType& m : content.metadata())
    if (m.name == name) return m.value.value_or("");
  return "";
}

SliderSettings readSliderSettings(const ContentType& content) {
  SliderSettings s;
  const DataType* d = content.data.get();
  if (d && d->sliderIcon) {
    s.icon = *d->sliderIcon;
  } else {
    s.icon = keywordCase<SliderIcon>(metadataText(content, "icon")).value_or(SliderIcon::none);
  }
  if (d && d->color()) s.color = colorFromHex(*d->color());
  if (d) {
    s.displayType = d->displayType.value_or(s.displayType);
    s.displayMin = d->displayMin().value_or(s.displayMin);
    s.displayMax = d->displayMax().value_or(s.displayMax);
    s.inputMin = d->inputMin().value_or(s.inputMin);
    s.inputMax = d->inputMax().value_or(s.inputMax);
    s.direction = d->direction.value_or(s.direction);
  }
  s.setter = d && d->valueSetter() ? *d->valueSetter() : metadataText(content, "setter");
  s.getter = d && d->valueGetter() ? *d->valueGetter() : metadataText(content, "getter");
  return s;
}

std::optional<double> strictNumber(std::string_view text) {
  double value = 0;
  // from_chars ignores the locale but stops quietly at the first foreign character, so "5 s" is
  // caught only by comparing end. It also accepts "inf" and "nan", hence the finite check.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::chrono::milliseconds pollInterval(const std::string& getFrequency) {
  const auto ms = strictNumber(getFrequency.empty() ? "5000" : getFrequency);
  if (!ms) return std::chrono::milliseconds(5000);
  // "100" is raised to 250 ms, while "1500.7" is cut to 1500 ms by the cast below.
  if (*ms < kMinimumPollInterval.count()) return kMinimumPollInterval;
  // Beyond a day a poll is as good as none; the bound keeps the conversion in range.
  return std::chrono::milliseconds(static_cast<long long>(std::min(*ms, 86400000.0)));
}

}  // namespace oblanto
