/*
 * Converts stored JSON values to the types of the settings and writes dates back. The integer
 * types share one range-checked template, and the other numeric types start from a common double.
 * An empty result means that the value does not fit the type; LenientDouble alone never gives one
 * and falls back to 0.0.
 */
#include "base/settings/setting_value.h"

#include <date/date.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

#include "base/number_text.h"
#include "base/text.h"

namespace oblanto::settings {
namespace {

// A stored floating value answers an integer type only when it is a whole number in range.
template <class I>
std::optional<I> integerFrom(const nlohmann::json& stored) {
  // This test must precede is_number_integer(), which is also true for unsigned values: 2^63 and
  // above would turn negative when read as int64.
  if (stored.is_number_unsigned()) {
    const auto v = stored.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) return std::nullopt;
    return static_cast<I>(v);
  }
  if (stored.is_number_integer()) {
    const auto v = stored.get<std::int64_t>();
    // For the unsigned types the minimum is 0, so this line turns away every negative number.
    if (v < static_cast<std::int64_t>(std::numeric_limits<I>::min())) return std::nullopt;
    // Compared as unsigned because the uint64 maximum does not fit in int64; v > 0 keeps negative
    // values out of that cast.
    if (v > 0 && static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<I>::max()))
      return std::nullopt;
    return static_cast<I>(v);
  }
  if (stored.is_number_float()) {
    const double v = stored.get<double>();
    if (!std::isfinite(v) || std::trunc(v) != v) return std::nullopt;
    // As a double the int64 maximum rounds up to 2^63, itself out of range, hence >= for the upper
    // bound. Casting a double outside the range would be undefined behaviour.
    if (v < static_cast<double>(std::numeric_limits<I>::min()) ||
        v >= static_cast<double>(std::numeric_limits<I>::max()))
      return std::nullopt;
    return static_cast<I>(v);
  }
  return std::nullopt;
}

std::optional<double> numberFrom(const nlohmann::json& stored) {
  if (stored.is_number()) return stored.get<double>();
  return std::nullopt;
}

}  // namespace

std::optional<bool> SettingValue<bool>::read(const nlohmann::json& stored) {
  if (stored.is_boolean()) return stored.get<bool>();
  // Only 0 and 1 convert, as integer or floating value; 2 or 0.5 gives no value.
  if (auto n = numberFrom(stored)) {
    if (*n == 0.0) return false;
    if (*n == 1.0) return true;
  }
  return std::nullopt;
}

std::optional<std::int64_t> SettingValue<std::int64_t>::read(const nlohmann::json& stored) {
  return integerFrom<std::int64_t>(stored);
}

std::optional<std::uint64_t> SettingValue<std::uint64_t>::read(const nlohmann::json& stored) {
  return integerFrom<std::uint64_t>(stored);
}

std::optional<std::uint32_t> SettingValue<std::uint32_t>::read(const nlohmann::json& stored) {
  return integerFrom<std::uint32_t>(stored);
}

std::optional<float> SettingValue<float>::read(const nlohmann::json& stored) {
  auto n = numberFrom(stored);
  // Only the range is checked: 1e39 gives no value, while 0.1 is rounded to the nearest float.
  if (!n || std::fabs(*n) > FLT_MAX) return std::nullopt;
  return static_cast<float>(*n);
}

std::optional<double> SettingValue<double>::read(const nlohmann::json& stored) { return numberFrom(stored); }

// The text " 1.5 " gives 1.5. "abc" and "inf" give 0.0, as do null, arrays and objects.
std::optional<double> LenientDouble::read(const nlohmann::json& stored) {
  if (stored.is_boolean()) return stored.get<bool>() ? 1.0 : 0.0;
  if (auto n = numberFrom(stored)) return n;
  if (stored.is_string()) {
    const auto v = parseFloat64(trimmed(stored.get_ref<const std::string&>()));
    if (v && std::isfinite(*v)) return v;
  }
  return 0.0;
}

std::optional<std::string> SettingValue<std::string>::read(const nlohmann::json& stored) {
  if (stored.is_string()) return stored.get<std::string>();
  return std::nullopt;
}

std::optional<TimePoint> SettingValue<TimePoint>::read(const nlohmann::json& stored) {
  // The object must hold "$date" and nothing else, so that a dictionary which merely contains such
  // a key is not taken for a date.
  if (!stored.is_object() || stored.size() != 1 || !stored.contains("$date") || !stored["$date"].is_string())
    return std::nullopt;
  std::istringstream in(stored["$date"].get<std::string>());
  date::sys_time<std::chrono::microseconds> parsed;
  in >> date::parse("%FT%TZ", parsed);
  if (in.fail()) return std::nullopt;
  return std::chrono::time_point_cast<TimePoint::duration>(parsed);
}

nlohmann::json SettingValue<TimePoint>::write(TimePoint value) {
  // Cuts to the six decimals that read() parses. floor goes to the earlier microsecond before 1970
  // too, where a plain cast would round towards zero.
  const auto micros = std::chrono::floor<std::chrono::microseconds>(value);
  return {{"$date", date::format("%FT%TZ", micros)}};
}

std::optional<Number> SettingValue<Number>::read(const nlohmann::json& stored) {
  if (stored.is_boolean()) return Number{stored.get<bool>() ? 1.0 : 0.0};
  if (auto n = numberFrom(stored)) return Number{*n};
  return std::nullopt;
}

std::optional<std::vector<std::string>> SettingValue<std::vector<std::string>>::read(const nlohmann::json& stored) {
  if (!stored.is_array()) return std::nullopt;
  std::vector<std::string> values;
  values.reserve(stored.size());
  for (const auto& item : stored) {
    // One element that is not a text rejects the whole list: ["a", 1] gives no value, not ["a"].
    if (!item.is_string()) return std::nullopt;
    values.push_back(item.get<std::string>());
  }
  return values;
}

std::optional<Dictionary> SettingValue<Dictionary>::read(const nlohmann::json& stored) {
  // An object that reads as a date is not a dictionary; {"$date": 5} still is one, since the date
  // read fails.
  if (stored.is_object() && !SettingValue<TimePoint>::read(stored)) return stored;
  return std::nullopt;
}

}  // namespace oblanto::settings
