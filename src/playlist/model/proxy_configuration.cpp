/*
 * Converts the proxy settings between JSON and their record. Reading is strict and signals every
 * mismatch with the JSON library's own exceptions, which decodeProxyConfiguration turns into an
 * empty result.
 */
#include "playlist/model/proxy_configuration.h"

#include <nlohmann/json.hpp>

namespace oblanto {
namespace {

const nlohmann::json& required(const nlohmann::json& json, const char* key) {
  return json.at(key);  // throws out_of_range when missing, type_error when not an object
}

std::string text(const nlohmann::json& json, const char* key) {
  const nlohmann::json& value = required(json, key);
  if (!value.is_string()) throw nlohmann::json::type_error::create(302, std::string(key) + " is not a string", &value);
  return value.get<std::string>();
}

}  // namespace

// Fields are filled one by one, so a throw leaves the earlier ones already changed in the caller's
// record.
void from_json(const nlohmann::json& json, ProxyConfiguration& proxy) {
  proxy.host = text(json, "host");
  proxy.username = text(json, "username");
  proxy.password = text(json, "password");
  const nlohmann::json& port = required(json, "port");
  // nlohmann would turn a boolean or a fraction into an integer; the answer must hold an integer.
  if (port.is_number_integer() && !(port.is_number_unsigned() && port.get<std::uint64_t>() > INT64_MAX)) {
    // Unsigned values above INT64_MAX do not get here: 9223372036854775808 would turn negative in
    // the conversion, while 8080 fits.
    proxy.port = port.get<std::int64_t>();
  } else {
    throw nlohmann::json::type_error::create(302, "port is not an integer", &port);
  }
  proxy.excluded = text(json, "excluded");
}

void to_json(nlohmann::ordered_json& json, const ProxyConfiguration& proxy) {
  json = nlohmann::ordered_json{{"host", proxy.host},
                                {"username", proxy.username},
                                {"password", proxy.password},
                                {"port", proxy.port},
                                {"excluded", proxy.excluded}};
}

std::optional<ProxyConfiguration> decodeProxyConfiguration(std::string_view jsonText) {
  try {
    // The record is built inside this expression, so a half-filled one is never returned. Syntax
    // errors, missing keys and wrong types share the base class caught below.
    return nlohmann::json::parse(jsonText).get<ProxyConfiguration>();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace oblanto
