/*
 * Checks the host a menu names and builds the picture address and JSON bodies sent to it. An IPv6
 * address is kept bare after the check and gets its brackets back only when it goes into a URL
 * text, so hosts should pass validMenuHost before they reach iconUrlText.
 */
#include "menu/model/remote_menu_request.h"

#include <arpa/inet.h>

#include <nlohmann/json.hpp>

#include "base/encoding.h"
#include "base/host_name.h"
#include "base/text.h"

namespace oblanto {
namespace {

bool isIpv6(const std::string& text) {
  unsigned char address[16];
  return inet_pton(AF_INET6, text.c_str(), address) == 1;
}

// Text that is valid JSON whatever bytes the configuration held.
std::string jsonText(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string_view pathOf(WebserviceType type) {
  switch (type) {
    case WebserviceType::play: return "play";
    case WebserviceType::getMenuInformation: return "getMenuInformation";
  }
  return {};
}

std::optional<std::string> validMenuHost(std::string_view text) {
  std::string host(trimmed(text));
  // Brackets are accepted around an IPv6 address only: "[::1]" becomes "::1", while "[player]"
  // gives none.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    if (!isIpv6(host)) return std::nullopt;
  }
  if (refuseHostOrAddress(host)) return std::nullopt;
  return host;
}

std::string urlHostText(const std::string& host) { return isIpv6(host) ? "[" + host + "]" : host; }

std::string iconUrlText(const std::string& host, std::string_view id) {
  return "http://" + urlHostText(host) + ":" + std::to_string(kPeerMenuPort) + "/getIcon?id=" + percentEncode(id);
}

std::string menuInformationBody(std::string_view target, PlaylistLevel level) {
  return jsonText({{"target", std::string(target)}, {"level", rawValue(level)}});
}

std::string playBody(std::string_view id) { return jsonText({{"id", std::string(id)}}); }

}  // namespace oblanto
