#pragma once

// The name servers of a resolv.conf text.

#include <string>
#include <string_view>
#include <vector>

namespace oblanto {

// For each line that begins with the word "nameserver": the second piece of the line split at
// single blanks (two blanks in a row give an empty piece); lines of fewer pieces add nothing.
std::vector<std::string> nameServers(std::string_view resolvConf);

// True when the list is exactly the local stub of systemd-resolved, which forwards to the real
// servers named in its own file.
bool onlyResolvedStub(const std::vector<std::string>& servers);

}  // namespace oblanto
