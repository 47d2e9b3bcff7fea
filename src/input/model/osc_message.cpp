/*
 * Reads an OSC argument as the type a caller wants, whatever numeric type the sender chose, and
 * reports a mismatch as none or a null pointer.
 */
#include "input/model/osc_message.h"

#include <cmath>
#include <limits>

namespace oblanto {

std::optional<std::int64_t> oscInteger(const OscArgument& argument) {
  if (auto* i = std::get_if<std::int32_t>(&argument)) return *i;
  if (auto* i = std::get_if<std::int64_t>(&argument)) return *i;
  double value = 0;
  if (auto* f = std::get_if<float>(&argument)) value = *f;
  else if (auto* d = std::get_if<double>(&argument)) value = *d;
  else return std::nullopt;
  if (!std::isfinite(value) || std::trunc(value) != value) return std::nullopt;
  // The cast is undefined from 2^63 on, about 9.223e18, so the limit sits just below it.
  if (std::fabs(value) >= 9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

std::optional<float> oscFloat(const OscArgument& argument) {
  if (auto* f = std::get_if<float>(&argument)) return *f;
  if (auto* d = std::get_if<double>(&argument)) return static_cast<float>(*d);
  if (auto* i = std::get_if<std::int32_t>(&argument)) return static_cast<float>(*i);
  // A float holds whole numbers exactly only up to 2^24; 16777217 becomes 16777216.
  if (auto* i = std::get_if<std::int64_t>(&argument)) return static_cast<float>(*i);
  return std::nullopt;
}

// Points into the argument, so it is valid only while that argument lives unchanged.
const std::string* oscText(const OscArgument& argument) { return std::get_if<std::string>(&argument); }

}  // namespace oblanto
