#pragma once

#include <optional>
#include <string>

namespace oblanto {

// Why `host` is neither an IP address nor a host name of dot-separated labels (letters, digits and
// inner hyphens, at most 63 characters each and 253 in all); none when it is one. Nothing else (a
// path, a user name, a port, a second line) can pass.
std::optional<std::string> refuseHostOrAddress(const std::string& host);

// As refuseHostOrAddress, followed by an optional ":port" (1 to 65535); an IPv6 address then
// stands in brackets ("[fe80::1]:8080"), as in a URL.
std::optional<std::string> refuseHostAndPort(const std::string& authority);

}  // namespace oblanto
