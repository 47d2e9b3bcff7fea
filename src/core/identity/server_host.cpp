#include "core/identity/server_host.h"

#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "base/text.h"

namespace oblanto {
namespace {

// A scheme, not just a prefix: "httpgw.example.net" is a host name and still needs "https://".
bool hasHttpScheme(const std::string& value) {
  const std::string head = lowerAscii(std::string_view(value).substr(0, 8));
  return head.rfind("http://", 0) == 0 || head.rfind("https://", 0) == 0;
}

}  // namespace

const char* defaultServerHost() { return OBLANTO_DEFAULT_SERVER_HOST; }

std::string getServerHost() {
  const auto host = settings::serverHost.get();
  if (!host) return defaultServerHost();
  if (hasHttpScheme(*host)) {
    LOG_INFO("Server to ping to: {}", *host);
    return *host;
  }
  LOG_INFO("Server to ping to: https://{}", *host);
  return "https://" + *host;
}

}  // namespace oblanto
