#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace oblanto {

// The HTTP proxy the management server asks the machine to use. All five keys are required;
// an empty host switches the proxies off.
struct ProxyConfiguration {
  std::string host;
  std::string username;
  std::string password;
  std::int64_t port = 0;
  std::string excluded;  // hosts and domains that bypass the proxy, separated by ","

  bool operator==(const ProxyConfiguration&) const = default;
};

// Throws nlohmann::json::exception on a missing key or a value of another JSON type (no
// conversions: a port given as text, or as a fraction, fails).
void from_json(const nlohmann::json& json, ProxyConfiguration& proxy);
// Keeps the key order of the answer: host, username, password, port, excluded.
void to_json(nlohmann::ordered_json& json, const ProxyConfiguration& proxy);

// The record of a server answer, or nothing when it does not decode.
std::optional<ProxyConfiguration> decodeProxyConfiguration(std::string_view jsonText);

}  // namespace oblanto
