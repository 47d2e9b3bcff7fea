#pragma once

#include <string>

namespace oblanto {

// The management server's base URL, always with a scheme and as stored (no slash added or
// removed): the setting `serverHost` as given when it starts with "http://" or "https://", else
// with "https://" in front; without the setting, the build's default server.
std::string getServerHost();

// The build's default server (an https URL without a trailing slash).
const char* defaultServerHost();

}  // namespace oblanto
