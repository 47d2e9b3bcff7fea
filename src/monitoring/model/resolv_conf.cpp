/*
 * Collects server addresses from lines beginning with "nameserver" and recognises a list that
 * holds nothing but the local stub.
 */
#include "monitoring/model/resolv_conf.h"

#include "base/text.h"

namespace oblanto {

std::vector<std::string> nameServers(std::string_view text) {
  std::vector<std::string> servers;
  for (const std::string_view line : textLines(text)) {
    if (line.find("nameserver") != 0) continue;
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) continue;
    const std::string_view rest = line.substr(blank + 1);
    servers.emplace_back(rest.substr(0, rest.find(' ')));
  }
  return servers;
}

bool onlyResolvedStub(const std::vector<std::string>& servers) {
  return servers.size() == 1 && servers.front() == "127.0.0.53";
}

}  // namespace oblanto
