/*
 * Reads and writes numbers strictly, on top of the base parsers: text that does not parse, or
 * parses to infinity or NaN, comes back as nullopt.
 */
#include "api/model/number_forms.h"

#include <charconv>
#include <cmath>
#include <string>

#include "base/number_text.h"

namespace oblanto {

std::optional<std::int64_t> parseWholeNumber(std::string_view text) { return parseInt64(text); }

std::optional<double> parseFiniteDouble(std::string_view text) {
  const auto value = parseFloat64(text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

std::optional<float> parseFiniteFloat(std::string_view text) {
  const auto value = parseFloat32(text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

std::string shortestFloatText(float value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, error == std::errc() ? end : buffer);
  // A whole value such as 100 prints without a point and gains ".0"; "1e+10" is left alone, and
  // the "n" keeps "inf" and "nan" from getting a suffix.
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

}  // namespace oblanto
