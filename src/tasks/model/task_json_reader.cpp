/*
 * Reads typed members out of one JSON object and throws TaskDecodingError naming the member that
 * does not fit. Lookups go through find(), which treats null as missing; for such a key the
 * required readers throw in require(), while the optional ones return nothing. A type check that
 * ends in wrongType() then comes before the value is handed out. Nested readers lengthen the path
 * and refer to the same JSON, which must outlive them.
 */
#include "tasks/model/task_json_reader.h"

#include <cmath>

namespace oblanto {
namespace {

std::optional<std::int64_t> asInteger(const nlohmann::json& v) {
  if (v.is_number_integer()) {
    // The library counts unsigned values as integers too; 9223372036854775808 would turn negative
    // in the conversion below, so it is refused.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return v.get<std::int64_t>();
  }
  if (v.is_number_float()) {
    // A whole number written with a fraction of zeros is still that integer.
    const double d = v.get<double>();
    // 3.0 gives 3, and 3.5 gives nothing. The bound lies just under 2^63, about 9.22e18, so the
    // cast cannot overflow.
    if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18) return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

}  // namespace

TaskJsonReader::TaskJsonReader(const nlohmann::json& object, std::string path) : object_(object), path_(std::move(path)) {
  if (!object_.is_object()) {
    throw TaskDecodingError((path_.empty() ? std::string("the task") : "\"" + path_ + "\"") + " is not a JSON object");
  }
}

// Path "definition" and key "clients" give "definition.clients", quotes included; an empty path
// gives just the quoted key.
std::string TaskJsonReader::where(const char* key) const {
  return "\"" + (path_.empty() ? std::string(key) : path_ + "." + key) + "\"";
}

const nlohmann::json* TaskJsonReader::find(const char* key) const {
  const auto it = object_.find(key);
  if (it == object_.end() || it->is_null()) return nullptr;
  return &*it;
}

const nlohmann::json& TaskJsonReader::require(const char* key) const {
  const auto* v = find(key);
  if (v == nullptr) throw TaskDecodingError("task data is missing: no value for " + where(key));
  return *v;
}

// Never returns, which is what lets callers convert or dereference the value right after their
// check without an else.
void TaskJsonReader::wrongType(const char* key, const char* expected) const {
  throw TaskDecodingError("task data is malformed: " + where(key) + " is not " + expected);
}

std::string TaskJsonReader::requiredString(const char* key) const {
  const auto& v = require(key);
  if (!v.is_string()) wrongType(key, "a text");
  return v.get<std::string>();
}

std::optional<std::string> TaskJsonReader::optionalString(const char* key) const {
  const auto* v = find(key);
  if (v == nullptr) return std::nullopt;
  if (!v->is_string()) wrongType(key, "a text");
  return v->get<std::string>();
}

std::int64_t TaskJsonReader::requiredInteger(const char* key) const {
  const auto value = asInteger(require(key));
  if (!value) wrongType(key, "an integer");
  return *value;
}

std::optional<std::int64_t> TaskJsonReader::optionalInteger(const char* key) const {
  const auto* v = find(key);
  if (v == nullptr) return std::nullopt;
  const auto value = asInteger(*v);
  if (!value) wrongType(key, "an integer");
  return value;
}

double TaskJsonReader::requiredDouble(const char* key) const {
  const auto& v = require(key);
  // Integers count as numbers, so 5 reads as 5.0; beyond 2^53 the double may be rounded.
  if (!v.is_number()) wrongType(key, "a number");
  return v.get<double>();
}

std::optional<double> TaskJsonReader::optionalDouble(const char* key) const {
  const auto* v = find(key);
  if (v == nullptr) return std::nullopt;
  if (!v->is_number()) wrongType(key, "a number");
  return v->get<double>();
}

bool TaskJsonReader::requiredBool(const char* key) const {
  const auto& v = require(key);
  if (!v.is_boolean()) wrongType(key, "true or false");
  return v.get<bool>();
}

std::optional<bool> TaskJsonReader::optionalBool(const char* key) const {
  const auto* v = find(key);
  if (v == nullptr) return std::nullopt;
  if (!v->is_boolean()) wrongType(key, "true or false");
  return v->get<bool>();
}

TaskJsonReader TaskJsonReader::requiredObject(const char* key) const {
  const auto& v = require(key);
  if (!v.is_object()) wrongType(key, "an object");
  // The new reader refers to the JSON, not to this reader, so it may outlive this one.
  return TaskJsonReader(v, path_.empty() ? key : path_ + "." + key);
}

std::optional<TaskJsonReader> TaskJsonReader::optionalObject(const char* key) const {
  const auto* v = find(key);
  if (v == nullptr) return std::nullopt;
  if (!v->is_object()) wrongType(key, "an object");
  return TaskJsonReader(*v, path_.empty() ? key : path_ + "." + key);
}

const nlohmann::json& TaskJsonReader::requiredArray(const char* key) const {
  const auto& v = require(key);
  if (!v.is_array()) wrongType(key, "a list");
  return v;
}

std::vector<std::string> TaskJsonReader::requiredStringList(const char* key) const {
  std::vector<std::string> out;
  for (const auto& e : requiredArray(key)) {
    // The failure names the list, not the element. A null element fails too, and an empty list
    // gives an empty vector.
    if (!e.is_string()) wrongType(key, "a list of texts");
    out.push_back(e.get<std::string>());
  }
  return out;
}

}  // namespace oblanto
