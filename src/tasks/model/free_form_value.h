#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace oblanto {

struct FreeFormValue;
using FreeFormObject = std::map<std::string, FreeFormValue>;
using FreeFormArray = std::vector<FreeFormValue>;

// A JSON value whose member names no record declares, kept so it can be written back. There is
// no null: nulls are dropped when reading.
struct FreeFormValue {
  using Storage = std::variant<bool, std::int64_t, double, float, std::string, FreeFormArray, FreeFormObject>;
  Storage value;

  FreeFormValue() : value(false) {}
  template <class T>
  FreeFormValue(T v) : value(std::move(v)) {}  // NOLINT: a value of any of the kinds

  bool operator==(const FreeFormValue&) const = default;
};

// Reading never fails: nulls and numbers beyond the double range are left out. A whole number
// written as 1.0 or 1e2 reads as a double; only plain integers within 64 bits are integers.
FreeFormObject decodeFreeFormObject(const nlohmann::json& object);
FreeFormArray decodeFreeFormArray(const nlohmann::json& array);

// The writing of a task record's free member, for the task list the heartbeats carry: it leaves
// out empty nested objects and arrays whose elements are not all of one kind. The top-level
// object itself is always written, as {} when empty.
nlohmann::json encodeFreeFormObject(const FreeFormObject& object);
// Every value as it was read, empty nested objects and arrays of any elements included: what a
// task stores or hands on of a server's object.
nlohmann::json freeFormObjectAsRead(const FreeFormObject& object);

}  // namespace oblanto
