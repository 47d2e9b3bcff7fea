#pragma once

// How each value type of a setting is stored in the settings file and read back. Reading keeps
// the conversion rules of a property-list store: a stored value converts only when it fits the
// type without loss (a number 1 answers Bool true, 3.5 answers no Int, a text answers no number);
// a value that does not convert reads as the setting's default.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/model/clock.h"

namespace oblanto::settings {

// A number object: any stored number (integer or floating) or Boolean.
struct Number {
  double value = 0;
  std::int64_t toInt() const { return static_cast<std::int64_t>(value); }
  friend bool operator==(const Number&, const Number&) = default;
};

using Dictionary = nlohmann::json;  // a JSON object: String to any value

template <class T>
struct SettingValue;

template <>
struct SettingValue<bool> {
  static constexpr std::string_view name = "Bool";
  static std::optional<bool> read(const nlohmann::json& stored);
  static nlohmann::json write(bool value) { return value; }
};

template <>
struct SettingValue<std::int64_t> {
  static constexpr std::string_view name = "Int";
  static std::optional<std::int64_t> read(const nlohmann::json& stored);
  static nlohmann::json write(std::int64_t value) { return value; }
};

template <>
struct SettingValue<std::uint64_t> {
  static constexpr std::string_view name = "UInt";
  static std::optional<std::uint64_t> read(const nlohmann::json& stored);
  static nlohmann::json write(std::uint64_t value) { return value; }
};

template <>
struct SettingValue<std::uint32_t> {
  static constexpr std::string_view name = "UInt32";
  static std::optional<std::uint32_t> read(const nlohmann::json& stored);
  static nlohmann::json write(std::uint32_t value) { return value; }
};

template <>
struct SettingValue<float> {
  static constexpr std::string_view name = "Float";
  static std::optional<float> read(const nlohmann::json& stored);
  static nlohmann::json write(float value) { return static_cast<double>(value); }
};

// An 8-byte floating value under the common rule (the screen geometry, blur, menu size).
template <>
struct SettingValue<double> {
  static constexpr std::string_view name = "CGFloat";
  static std::optional<double> read(const nlohmann::json& stored);
  static nlohmann::json write(double value) { return value; }
};

// The Double rule: any stored value answers; a number as such, a numeric text converted,
// everything else 0.0.
struct LenientDouble {
  static constexpr std::string_view name = "Double";
  static std::optional<double> read(const nlohmann::json& stored);
  static nlohmann::json write(double value) { return value; }
};

template <>
struct SettingValue<std::string> {
  static constexpr std::string_view name = "String";
  static std::optional<std::string> read(const nlohmann::json& stored);
  static nlohmann::json write(const std::string& value) { return value; }
};

// Dates are stored as {"$date": "2024-05-01T10:00:00.123456Z"} so that they keep their type.
template <>
struct SettingValue<TimePoint> {
  static constexpr std::string_view name = "Date";
  static std::optional<TimePoint> read(const nlohmann::json& stored);
  static nlohmann::json write(TimePoint value);
};

template <>
struct SettingValue<Number> {
  static constexpr std::string_view name = "NSNumber";
  static std::optional<Number> read(const nlohmann::json& stored);
  static nlohmann::json write(Number value) { return value.value; }
};

template <>
struct SettingValue<std::vector<std::string>> {
  static constexpr std::string_view name = "[String]";
  static std::optional<std::vector<std::string>> read(const nlohmann::json& stored);
  static nlohmann::json write(const std::vector<std::string>& value) { return value; }
};

template <>
struct SettingValue<Dictionary> {
  static constexpr std::string_view name = "[String: Any]";
  static std::optional<Dictionary> read(const nlohmann::json& stored);
  static nlohmann::json write(const Dictionary& value) { return value.is_object() ? value : Dictionary::object(); }
};

namespace detail {
template <class T>
struct OptionalName;
template <>
struct OptionalName<std::string> { static constexpr std::string_view name = "String?"; };
template <>
struct OptionalName<double> { static constexpr std::string_view name = "CGFloat?"; };
template <>
struct OptionalName<TimePoint> { static constexpr std::string_view name = "Date?"; };
template <>
struct OptionalName<std::vector<std::string>> { static constexpr std::string_view name = "[String]?"; };
}  // namespace detail

// The optional forms: the default is "no value"; writing no value removes the key.
template <class T>
struct SettingValue<std::optional<T>> {
  static constexpr std::string_view name = detail::OptionalName<T>::name;
  static std::optional<std::optional<T>> read(const nlohmann::json& stored) {
    auto value = SettingValue<T>::read(stored);
    if (!value) return std::nullopt;
    return std::optional<T>(std::move(*value));
  }
  static nlohmann::json write(const std::optional<T>& value) { return SettingValue<T>::write(*value); }
};

}  // namespace oblanto::settings
