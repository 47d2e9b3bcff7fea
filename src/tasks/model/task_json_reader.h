#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace oblanto {

// Why a task object could not be read as its record; the text goes to the server.
class TaskDecodingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Strict keyed reading of one JSON object: a required key must hold a value of its type; an
// optional key may be missing or null, but a value of another type fails the record.
class TaskJsonReader {
 public:
  // `path` names the object in failure texts ("definition", "definition.clients[0]").
  TaskJsonReader(const nlohmann::json& object, std::string path);

  std::string requiredString(const char* key) const;
  std::optional<std::string> optionalString(const char* key) const;
  std::int64_t requiredInteger(const char* key) const;
  std::optional<std::int64_t> optionalInteger(const char* key) const;
  double requiredDouble(const char* key) const;
  std::optional<double> optionalDouble(const char* key) const;
  bool requiredBool(const char* key) const;
  std::optional<bool> optionalBool(const char* key) const;
  TaskJsonReader requiredObject(const char* key) const;
  std::optional<TaskJsonReader> optionalObject(const char* key) const;
  const nlohmann::json& requiredArray(const char* key) const;
  std::vector<std::string> requiredStringList(const char* key) const;

  const nlohmann::json& json() const { return object_; }
  const std::string& path() const { return path_; }

 private:
  const nlohmann::json* find(const char* key) const;  // null when missing or null
  const nlohmann::json& require(const char* key) const;
  [[noreturn]] void wrongType(const char* key, const char* expected) const;
  std::string where(const char* key) const;

  const nlohmann::json& object_;
  std::string path_;
};

}  // namespace oblanto
