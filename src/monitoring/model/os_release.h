#pragma once

// The fields of /etc/os-release (KEY=value, values optionally quoted with shell escapes).

#include <map>
#include <string>
#include <string_view>

namespace oblanto {

std::map<std::string, std::string> parseOsRelease(std::string_view text);

}  // namespace oblanto
