/*
 * Parses version data and prefixes its keys, so an entry "version" becomes the "player_version"
 * that playerVersionOf looks up.
 */
#include "monitoring/model/version_info.h"

namespace oblanto {

std::optional<nlohmann::json> versionInfoFromJson(std::string_view text) {
  // The false argument turns exceptions off: bad text comes back as a discarded value.
  const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  nlohmann::json info = nlohmann::json::object();
  for (const auto& [key, value] : parsed.items()) info["player_" + key] = value;
  return info;
}

std::string playerVersionOf(const nlohmann::json& info) {
  auto it = info.find("player_version");
  return it != info.end() && it->is_string() ? it->get<std::string>() : "N/A";
}

}  // namespace oblanto
