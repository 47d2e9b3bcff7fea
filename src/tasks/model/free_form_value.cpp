/*
 * Converts between nlohmann JSON and the FreeFormValue tree, in both directions and by recursion.
 * Reading goes through readValue, which calls the two public decoders again for nested objects and
 * arrays and drops what it cannot hold. Writing goes through writeValue, writeObject and
 * writeArray, which pass one flag down the tree: set, the tree is written in full; clear, a value
 * may answer none and its member is then left out.
 */
#include "tasks/model/free_form_value.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <optional>

namespace oblanto {
namespace {

using nlohmann::json;

std::optional<FreeFormValue> readValue(const json& v) {
  switch (v.type()) {
    case json::value_t::boolean: return FreeFormValue{v.get<bool>()};
    case json::value_t::string: return FreeFormValue{v.get<std::string>()};
    case json::value_t::number_integer: return FreeFormValue{v.get<std::int64_t>()};
    case json::value_t::number_unsigned: {
      const auto u = v.get<std::uint64_t>();
      // The parser stores non-negative integers as unsigned, so 5 comes here and must become an
      // int64 like -5. Above INT64_MAX the value turns into a double and may lose low digits:
      // 9223372036854775809 becomes 9223372036854775808.
      if (u <= static_cast<std::uint64_t>(INT64_MAX)) return FreeFormValue{static_cast<std::int64_t>(u)};
      return FreeFormValue{static_cast<double>(u)};
    }
    case json::value_t::number_float: {
      const double d = v.get<double>();
      if (!std::isfinite(d)) return std::nullopt;
      return FreeFormValue{d};
    }
    case json::value_t::object: return FreeFormValue{decodeFreeFormObject(v)};
    case json::value_t::array: return FreeFormValue{decodeFreeFormArray(v)};
    default: return std::nullopt;
  }
}

// `whole`: every value as it was read; otherwise empty nested objects and arrays of mixed kinds
// (or holding arrays) are left out.
std::optional<json> writeValue(const FreeFormValue& value, bool whole);

// True for an empty array whatever T is.
template <class T>
bool allOf(const FreeFormArray& array) {
  for (const auto& e : array) {
    if (!std::holds_alternative<T>(e.value)) return false;
  }
  return true;
}

json writeObject(const FreeFormObject& object, bool whole) {
  json out = json::object();
  for (const auto& [name, value] : object) {
    // A value that answers none takes its name with it, so {"a": {}, "b": 1} is written as {"b":
    // 1} when whole is false.
    if (auto v = writeValue(value, whole)) out[name] = std::move(*v);
  }
  return out;
}

std::optional<json> writeArray(const FreeFormArray& array, bool whole) {
  json out = json::array();
  if (whole) {
    // The dereference holds because writeValue has a value for each kind when whole is true.
    for (const auto& e : array) out.push_back(*writeValue(e, true));
    return out;
  }
  auto copy = [&](auto tag) {
    using T = decltype(tag);
    for (const auto& e : array) out.push_back(std::get<T>(e.value));
  };
  // An empty array passes this first test and is written as []. No conversion between kinds takes
  // place: [1, 2.5] holds an integer and a double, matches no branch and is left out.
  if (allOf<std::int64_t>(array)) copy(std::int64_t{});
  else if (allOf<std::string>(array)) copy(std::string{});
  else if (allOf<double>(array)) copy(double{});
  else if (allOf<float>(array)) copy(float{});
  else if (allOf<bool>(array)) copy(bool{});
  else if (allOf<FreeFormObject>(array)) {
    // Elements go to writeObject and not to writeValue, so an empty object inside an array stays
    // as {} and the number of elements is kept.
    for (const auto& e : array) out.push_back(writeObject(std::get<FreeFormObject>(e.value), false));
  } else {
    return std::nullopt;  // mixed kinds, or arrays inside the array
  }
  return out;
}

std::optional<json> writeValue(const FreeFormValue& value, bool whole) {
  return std::visit(
      [whole](const auto& v) -> std::optional<json> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, FreeFormArray>) {
          return writeArray(v, whole);
        } else if constexpr (std::is_same_v<T, FreeFormObject>) {
          if (v.empty() && !whole) return std::nullopt;
          return writeObject(v, whole);
        } else {
          return json(v);
        }
      },
      value.value);
}

}  // namespace

FreeFormObject decodeFreeFormObject(const json& object) {
  FreeFormObject out;
  if (!object.is_object()) return out;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (auto v = readValue(it.value())) out.insert_or_assign(it.key(), std::move(*v));
  }
  return out;
}

FreeFormArray decodeFreeFormArray(const json& array) {
  FreeFormArray out;
  if (!array.is_array()) return out;
  for (const auto& element : array) {
    // Dropped elements close the gap: [1, null, 2] becomes [1, 2], so later elements move to lower
    // positions.
    if (auto v = readValue(element)) out.push_back(std::move(*v));
  }
  return out;
}

json encodeFreeFormObject(const FreeFormObject& object) { return writeObject(object, false); }

json freeFormObjectAsRead(const FreeFormObject& object) { return writeObject(object, true); }

}  // namespace oblanto
