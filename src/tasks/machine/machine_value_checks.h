#pragma once

#include <optional>
#include <string>
#include <vector>

namespace oblanto {

// The checks of the values a machine task hands to the system; each gives the refusal, or none
// when the value may go ahead.
std::optional<std::string> refuseTimeZone(const std::string& zone);
std::optional<std::string> refuseComputerName(const std::string& name);
// A host name (letters, digits, hyphens and dots, no label starting with a hyphen), an IPv4 or
// an IPv6 address.
std::optional<std::string> refuseNtpServer(const std::string& server);

// The proxy's bypass entries: `excluded` split at ",", each trimmed, empty ones dropped.
std::vector<std::string> proxyBypassEntries(const std::string& excluded);
// A proxy with a host: the host as for a time server, a port of 1 to 65535, and bypass entries
// of letters, digits, hyphens, dots, colons and "*" only, of at most 253 bytes.
std::optional<std::string> refuseProxy(const std::string& host, long long port, const std::string& excluded);
// The credentials of a proxy: an account without control characters; without a host, a port of
// 0 to 65535.
std::optional<std::string> refuseProxyCredentials(const std::string& host, long long port, const std::string& username);

// A configuration that decides where the player's traffic goes, or what root runs, comes over
// https (verified) or from this machine: plain http only to a loopback address.
bool isTrustedConfigurationUrl(const std::string& url);

}  // namespace oblanto
