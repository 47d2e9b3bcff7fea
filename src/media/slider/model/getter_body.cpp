/*
 * Turns a response body into one finite number, trying the strict whole-text parse first and a
 * JSON object second.
 */
#include "media/slider/model/getter_body.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "media/slider/model/slider_settings.h"

namespace oblanto {

std::optional<double> getterBodyValue(std::string_view body) {
  if (auto number = strictNumber(body)) return number;
  // The ordered type keeps members as written, where plain json would sort the keys. Malformed
  // text comes back as a discarded value instead of an exception.
  const auto json = nlohmann::ordered_json::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_object() || json.empty()) return std::nullopt;
  const auto& first = json.begin().value();
  if (!first.is_number()) return std::nullopt;
  const double value = first.get<double>();
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace oblanto
