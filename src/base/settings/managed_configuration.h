#pragma once

// The managed configuration that the machine's administrator installs: a read-only JSON object
// in /etc/oblanto/managed.json (OBLANTO_MANAGED_CONFIG names another file, for tests and
// provisioning). The player never writes it and reads it again at every lookup.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace oblanto::settings {

class ManagedConfiguration {
 public:
  static constexpr std::string_view defaultPath = "/etc/oblanto/managed.json";
  // A few identifiers and switches; a larger file is no configuration and is not read.
  static constexpr std::uintmax_t kMaxBytes = 1024 * 1024;

  const std::string& key() const { return key_; }
  static constexpr std::string_view typeName() { return "[String: Any]"; }
  nlohmann::json defaultValue() const { return nlohmann::json::object(); }

  static std::filesystem::path path();

  // The whole configuration; empty when the file is missing, unreadable, not a regular file, larger
  // than kMaxBytes, not an object, or writable by others than its owner (then anyone could change
  // the player's identity).
  nlohmann::json get() const;

  // A text value of the configuration ("MDMSerial", "MDMHost", "MDMUDID"); none when absent or
  // not a text.
  std::optional<std::string> text(const std::string& name) const;
  // "startWithoutContent" holding the integer 1 or the Boolean true.
  bool startWithoutContent() const;

 private:
  std::string key_ = "com.apple.configuration.managed";
};

}  // namespace oblanto::settings
