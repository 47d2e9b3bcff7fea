#pragma once

// Small keyed reads over pugixml for the playback records: a value is an attribute or a child
// element of that name, trimmed; flags and numbers are strict.

#include <pugixml.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace oblanto::xmlkeys {

std::optional<std::string> value(const pugi::xml_node& node, const char* key);
// "true", "1", "y", "yes" / "false", "0", "n", "no", any case.
std::optional<bool> parseFlag(std::string_view text);
std::optional<double> parseDouble(std::string_view text);
std::optional<long long> parseInteger(std::string_view text);

}  // namespace oblanto::xmlkeys
