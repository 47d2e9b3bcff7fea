#pragma once

// One setting: a key of the settings file with its type and default. Reading answers the stored
// value when it converts to the type (see setting_value.h), else the default; writing stores the
// value under the key. An optional setting written with no value loses its key. Instances hold
// nothing but key and default, so they are safe to use from any thread.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/settings/setting_value.h"
#include "base/settings/settings_file.h"

namespace oblanto::settings {

namespace detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
}  // namespace detail

template <class T, class Value = SettingValue<T>>
class Storage {
 public:
  Storage(std::string key, T defaultValue) : key_(std::move(key)), default_(std::move(defaultValue)) {
    std::call_once(defaultMade_, [] {});
  }
  // A default computed at the first use in this run, then kept.
  Storage(std::string key, std::function<T()> makeDefault) : key_(std::move(key)), makeDefault_(std::move(makeDefault)) {}

  const std::string& key() const { return key_; }
  static constexpr std::string_view typeName() { return Value::name; }

  T defaultValue() const {
    std::call_once(defaultMade_, [this] { default_ = makeDefault_(); });
    return default_;
  }

  T get() const {
    if (auto stored = SettingsFile::standard()->object(key_)) {
      if (auto value = Value::read(*stored)) return std::move(*value);
    }
    return defaultValue();
  }

  void set(const T& value) const {
    if constexpr (detail::IsOptional<T>::value) {
      if (!value) {
        SettingsFile::standard()->remove(key_);
        return;
      }
    }
    SettingsFile::standard()->set(key_, Value::write(value));
  }

  void remove() const { SettingsFile::standard()->remove(key_); }

  // Whether anything is stored under the key, of whatever type.
  bool isStored() const { return SettingsFile::standard()->object(key_).has_value(); }

 private:
  std::string key_;
  mutable T default_{};
  std::function<T()> makeDefault_;
  mutable std::once_flag defaultMade_;
};

// A Double setting: reads through the Double rule.
using DoubleStorage = Storage<double, LenientDouble>;

}  // namespace oblanto::settings
