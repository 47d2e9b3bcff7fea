/*
 * Tests values by their text before they reach the system. The functions share no state, and those
 * named refuse stop at the first fault and return its message, so an empty optional means the
 * value passed. The proxy check reuses the time server's host test and the same splitting of the
 * bypass list that callers can use, so what is checked matches what that splitting yields.
 */
#include "tasks/machine/machine_value_checks.h"

#include <QHostAddress>
#include <QUrl>

#include <algorithm>

#include "base/host_name.h"
#include "base/model/time_zone.h"
#include "base/text.h"

namespace oblanto {

std::optional<std::string> refuseTimeZone(const std::string& zone) {
  if (zone.empty()) return "the time zone is empty";
  // Only names of the zone database: letters, digits and "/_+-", never a path of another kind.
  for (char c : zone) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
                         c == '_' || c == '+' || c == '-';
    if (!allowed) return "\"" + zone + "\" is not a time zone name";
  }
  // A leading slash would make the name an absolute path, and a leading hyphen could be read as an
  // option.
  if (zone.front() == '/' || zone.front() == '-' || zone.find("..") != std::string::npos)
    return "\"" + zone + "\" is not a time zone name";
  // The lookup comes last, so it only ever sees names that passed the tests above.
  if (!TimeZone::named(zone)) return "the system does not know the time zone \"" + zone + "\"";
  return std::nullopt;
}

std::optional<std::string> refuseComputerName(const std::string& name) {
  if (name.empty()) return "the name is empty";
  if (!isValidUtf8(name)) return "the name is not UTF-8 text";
  // Unsigned, because the bytes of non-ASCII UTF-8 characters are 0x80 and up; as negative chars
  // they would count as below 0x20 and be refused.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) return "the name holds a control character";
  return std::nullopt;
}

std::optional<std::string> refuseNtpServer(const std::string& server) {
  if (server.empty()) return "the server is empty";
  if (server.size() > 253) return "the server name is too long";
  return refuseHostOrAddress(server);
}

std::vector<std::string> proxyBypassEntries(const std::string& excluded) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  // With "a, b" the first round takes "a" and moves to 2; the second finds no comma, ends at the
  // size 4, takes "b" and sets the start to 5, which ends the loop. An empty text gives one blank
  // piece, which is dropped.
  while (start <= excluded.size()) {
    const auto end = std::min(excluded.find(',', start), excluded.size());
    std::string entry = excluded.substr(start, end - start);
    const auto first = entry.find_first_not_of(" \t");
    const auto last = entry.find_last_not_of(" \t");
    if (first != std::string::npos) entries.push_back(entry.substr(first, last - first + 1));
    start = end + 1;
  }
  return entries;
}

std::optional<std::string> refuseProxy(const std::string& host, long long port, const std::string& excluded) {
  if (auto refused = refuseNtpServer(host)) return "proxy host: " + *refused;
  if (port < 1 || port > 65535) return "the proxy port " + std::to_string(port) + " is not between 1 and 65535";
  for (const auto& entry : proxyBypassEntries(excluded)) {
    // As long as a host name at most, as the proxy script takes them.
    if (entry.size() > 253) return "the bypass entry \"" + entry.substr(0, 32) + "...\" is longer than 253 bytes";
    for (char c : entry) {
      const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == ':' || c == '*';
      if (!allowed) return "the bypass entry \"" + entry + "\" holds \"" + std::string(1, c) + "\"";
    }
  }
  return std::nullopt;
}

// With a host the port is not looked at here; refuseProxy holds it to its narrower range. An empty
// account passes.
std::optional<std::string> refuseProxyCredentials(const std::string& host, long long port,
                                                  const std::string& username) {
  for (unsigned char c : username)
    if (c < 0x20 || c == 0x7f) return "the proxy account holds a control character";
  // Without a host the port reaches only the credentials, where 0 stands for none.
  if (host.empty() && (port < 0 || port > 65535))
    return "the proxy port " + std::to_string(port) + " is not between 0 and 65535";
  return std::nullopt;
}

bool isTrustedConfigurationUrl(const std::string& url) {
  const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  if (!parsed.isValid() || parsed.host().isEmpty()) return false;
  const QString scheme = parsed.scheme().toLower();
  if (scheme == "https") return true;
  if (scheme != "http") return false;
  const QString host = parsed.host().toLower();
  // No name is looked up: text that is not an IP address gives a null QHostAddress, which is not
  // loopback, so "localhost" has to be compared by name.
  return host == "localhost" || QHostAddress(host).isLoopback();
}

}  // namespace oblanto
