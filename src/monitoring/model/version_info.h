#pragma once

// The build's "version.json" as the monitoring reports it: every entry under "player_" + its key.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace oblanto {

// None when the text is no JSON object.
std::optional<nlohmann::json> versionInfoFromJson(std::string_view text);
// "player_version" when it is text, else "N/A".
std::string playerVersionOf(const nlohmann::json& versionInfo);

}  // namespace oblanto
