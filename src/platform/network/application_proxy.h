#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QProcessEnvironment;

namespace oblanto {

// The HTTP proxy of the player's own clients (the proxy task sets the machine's other software
// apart, as root): Qt Network and WebEngine through the application's proxy factory, and the
// programs content starts through http_proxy, https_proxy and no_proxy in the environment each
// of them is started with (childEnvironment). The player's own environment
// is never changed: the credentials would reach every child, and setenv races every getenv of
// the other threads. Hosts of the bypass list, and loopback, go direct.
struct ProxySettings {
  std::string host;  // empty: no proxy
  int port = 0;
  std::string username;  // empty: no credentials
  std::string password;
  std::vector<std::string> bypass;  // host names, "*.domain" or ".domain" patterns, addresses

  bool operator==(const ProxySettings&) const = default;
};

class ApplicationProxy {
 public:
  // `storeFile` keeps the proxy and its credentials (mode 0600) across restarts.
  explicit ApplicationProxy(std::filesystem::path storeFile) : store_(std::move(storeFile)) {}

  // Stores the proxy, replacing the stored one (a new password replaces the old), and puts it in
  // force. The failure text, or none.
  std::optional<std::string> apply(const ProxySettings& proxy);
  // Puts the stored proxy in force (at start); nothing when none is stored.
  void restore();
  std::optional<ProxySettings> stored() const;

  // The environment for a program that goes to the network on the player's behalf: the player's
  // own, with the proxy variables of the proxy in force (none when it is switched off). The
  // player's own unchanged while no proxy was ever put in force.
  static QProcessEnvironment childEnvironment();

  // Whether a request to `host` bypasses the proxy.
  static bool bypasses(const std::vector<std::string>& bypass, const std::string& host);

 private:
  static void putInForce(const ProxySettings& proxy);
  std::filesystem::path store_;
};

}  // namespace oblanto
