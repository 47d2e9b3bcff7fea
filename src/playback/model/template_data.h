#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace oblanto {

// Maps merge key by key; any other value replaces what was there.
void deepMerge(nlohmann::json& base, const nlohmann::json& value);

// A state key split at "." into a path; empty pieces are dropped.
std::vector<std::string> statePath(std::string_view key);

// Merges `value` at the path into `target` (intermediate maps are made); an empty path does nothing.
void mergeAtPath(nlohmann::json& target, const std::vector<std::string>& path, const nlohmann::json& value);

// The last 6 characters of the serial, all of it when shorter.
std::string serialShort(std::string_view serial);

// The template data: {"serial", "serial_short"}, then "playerData", "playerMetaData" and
// "appMetaData" merged in that order, then the values set through setState. The VIOOH client's
// keys ("advertising.viooh.biddingApiKey", "proofOfPlayApiKey") are left out.
nlohmann::json buildTemplateData(std::string_view serial, const nlohmann::json& playerData,
                                 const nlohmann::json& playerMetaData, const nlohmann::json& appMetaData,
                                 const nlohmann::json& stateData);

}  // namespace oblanto
