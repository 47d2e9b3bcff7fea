/*
 * Builds the proxy section from environment variables. Each URL variable passes through variable,
 * parseProxyUrl and describe, which writes keys under a prefix; the exception list is split
 * separately. The proxy_ keys are copied last, from keys already written, so they appear only
 * where their source does.
 */
#include "monitoring/model/proxy_environment.h"

#include <charconv>

namespace oblanto {
namespace {

struct ProxyUrl {
  std::string host;
  std::optional<int> port;
  std::optional<std::string> user;
};

std::optional<std::string> variable(const EnvironmentLookup& environment, const char* lower, const char* upper) {
  auto value = environment(lower);
  // An empty lower-case variable counts as unset and lets the upper-case one speak.
  if (!value || value->empty()) value = environment(upper);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

std::optional<ProxyUrl> parseProxyUrl(std::string_view text) {
  if (auto scheme = text.find("://"); scheme != std::string_view::npos) text.remove_prefix(scheme + 3);
  // Cutting at the first slash works only once the scheme with its own slashes is gone.
  text = text.substr(0, text.find('/'));
  ProxyUrl url;
  // The last "@" ends the credentials, so one inside a password does not end up in the host. Only
  // the part before the first colon is kept as the user.
  if (auto at = text.rfind('@'); at != std::string_view::npos) {
    const std::string_view credentials = text.substr(0, at);
    url.user = std::string(credentials.substr(0, credentials.find(':')));
    text.remove_prefix(at + 1);
  }
  std::string_view host = text;
  std::string_view port;
  // Brackets shield the colons of an IPv6 address: "[::1]:3128" gives host "::1" and port 3128. An
  // unclosed bracket rejects the whole URL.
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = text.substr(1, close - 1);
    if (close + 1 < text.size() && text[close + 1] == ':') port = text.substr(close + 2);
  } else if (auto colon = text.rfind(':'); colon != std::string_view::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  if (host.empty()) return std::nullopt;
  url.host = std::string(host);
  int number = 0;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  // The port must be a number to its last character and lie within 1 to 65535; otherwise it is
  // left out and the host still counts.
  if (!port.empty() && ec == std::errc() && end == port.data() + port.size() && number > 0 && number < 65536) url.port = number;
  return url;
}

void describe(nlohmann::json& out, const char* prefix, const std::optional<ProxyUrl>& url) {
  const std::string p(prefix);
  // Written even without a proxy, so a missing or unparsable URL shows as 0 with no further keys.
  out[p + "Enable"] = url ? 1 : 0;
  if (!url) return;
  out[p + "Proxy"] = url->host;
  if (url->port) out[p + "Port"] = *url->port;
  if (url->user && !url->user->empty()) out[p + "User"] = *url->user;
}

}  // namespace

nlohmann::json proxyConfiguration(const EnvironmentLookup& environment) {
  nlohmann::json out = nlohmann::json::object();
  std::optional<ProxyUrl> http, https;
  if (auto v = variable(environment, "http_proxy", "HTTP_PROXY")) http = parseProxyUrl(*v);
  if (auto v = variable(environment, "https_proxy", "HTTPS_PROXY")) https = parseProxyUrl(*v);
  describe(out, "HTTP", http);
  describe(out, "HTTPS", https);
  if (auto v = variable(environment, "no_proxy", "NO_PROXY")) {
    nlohmann::json list = nlohmann::json::array();
    std::string_view rest = *v;
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      std::string_view item = rest.substr(0, comma);
      while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
      while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
      // Blank items are dropped, so "a, ,b" gives two entries, and a value of commas alone still
      // writes an empty list.
      if (!item.empty()) list.push_back(std::string(item));
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    out["ExceptionsList"] = list;
  }
  // The general keys follow the HTTP proxy; an HTTPS proxy alone does not produce a host, port or
  // user here.
  if (out.contains("HTTPProxy")) out["proxy_host"] = out["HTTPProxy"];
  if (out.contains("HTTPPort")) out["proxy_port"] = out["HTTPPort"];
  if (out.contains("ExceptionsList")) out["proxy_excluded"] = out["ExceptionsList"];
  if (out.contains("HTTPUser")) out["proxy_username"] = out["HTTPUser"];
  return out;
}

}  // namespace oblanto
