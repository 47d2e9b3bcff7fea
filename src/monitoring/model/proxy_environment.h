#pragma once

// The proxy keys of the monitoring section from the proxy variables the player runs with
// (http_proxy, https_proxy, no_proxy and their upper-case forms), named as the system's proxy
// settings name them. A password in a proxy URL is never taken.

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace oblanto {

using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// "HTTPEnable", "HTTPProxy", "HTTPPort", "HTTPUser", "HTTPSEnable", "HTTPSProxy", "HTTPSPort",
// "ExceptionsList", and "proxy_host", "proxy_port", "proxy_excluded", "proxy_username" where their
// source is present.
nlohmann::json proxyConfiguration(const EnvironmentLookup& environment);

}  // namespace oblanto
