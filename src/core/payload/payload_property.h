#pragma once

// A value of the monitoring section with its key. Every assignment decides at once whether the
// value goes into the payload: always while delta mode is off, else only when it changed. The
// first value (given at construction) is not published. Used by one actor at a time.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>

#include "core/payload/payload_store.h"

namespace oblanto {

template <class T>
class PayloadProperty {
 public:
  PayloadProperty(std::string dictKey, T first, PayloadStore& store = PayloadStore::shared())
      : value_(std::move(first)), dictKey_(std::move(dictKey)), store_(store) {}

  const T& value() const { return value_; }
  const std::string& dictKey() const { return dictKey_; }

  void assign(T value) {
    const T old = std::exchange(value_, std::move(value));
    // A floating value that is not a number never equals itself, so it is always written.
    if (!store_.deltaMode() || !(old == value_)) store_.write(dictKey_, toJson(value_));
  }
  PayloadProperty& operator=(T value) {
    assign(std::move(value));
    return *this;
  }

 private:
  template <class U>
  static nlohmann::json toJson(const std::optional<U>& v) {
    return v ? nlohmann::json(*v) : nlohmann::json();  // absent: null
  }
  static nlohmann::json toJson(float v) { return static_cast<double>(v); }
  template <class U>
  static nlohmann::json toJson(const U& v) {
    return v;
  }

  T value_;
  std::string dictKey_;
  PayloadStore& store_;
};

// A dictionary of values written into the payload under their own keys: the whole dictionary
// while delta mode is off; with delta mode only the entries that changed. A key that the new
// dictionary lacks is written as "" in either mode, so the server learns that the item (a disk,
// an interface, a sensor) went away.
class PayloadPropertyDictionary {
 public:
  explicit PayloadPropertyDictionary(nlohmann::json first = nlohmann::json::object(),
                                     PayloadStore& store = PayloadStore::shared())
      : value_(std::move(first)), store_(store) {}

  const nlohmann::json& value() const { return value_; }

  void assign(nlohmann::json value) {
    if (!value.is_object()) value = nlohmann::json::object();
    const nlohmann::json old = std::exchange(value_, std::move(value));
    const bool delta = store_.deltaMode();
    if (delta && old == value_) return;
    nlohmann::json changed = nlohmann::json::object();
    for (const auto& [key, entry] : value_.items()) {
      auto it = old.is_object() ? old.find(key) : old.end();
      if (!delta || !old.is_object() || it == old.end() || *it != entry) changed[key] = entry;
    }
    if (old.is_object())
      for (const auto& [key, entry] : old.items())
        if (!value_.contains(key)) changed[key] = "";
    store_.merge(changed);
  }
  PayloadPropertyDictionary& operator=(nlohmann::json value) {
    assign(std::move(value));
    return *this;
  }

 private:
  nlohmann::json value_;
  PayloadStore& store_;
};

}  // namespace oblanto
