#pragma once

#include <optional>
#include <string>

namespace oblanto {

// The checks of the values a machine task hands to the system; each gives the refusal, or none
// when the value may go ahead.
std::optional<std::string> refuseTimeZone(const std::string& zone);
std::optional<std::string> refuseComputerName(const std::string& name);
// A host name (letters, digits, hyphens and dots, no label starting with a hyphen), an IPv4 or
// an IPv6 address.
std::optional<std::string> refuseNtpServer(const std::string& server);

}  // namespace oblanto
