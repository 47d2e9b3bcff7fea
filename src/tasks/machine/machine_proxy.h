#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace oblanto {

// The proxy of the machine's other software, set by the root-owned proxy script that root runs
// with the task's password: the http and https proxies and their bypass list in the system
// environment and apt's configuration, and the proxy's credentials as items of root's own store,
// which only root can read. Each change is one privileged run; a failed one is logged and
// answers false, and the next may still run.
class MachineProxy {
 public:
  // One item of root's credential store. An item with the same account, server, port, protocol
  // and authentication is never replaced.
  struct Credential {
    std::string account;
    std::string comment;   // "tarvish_proxy" or "default"
    std::string protocol;  // "http", or "htsx" for the https proxy
    std::string server;
    long long port = 0;
    std::string authentication;  // "none" or "http" (basic)
    std::string label;           // empty: none
  };
  // The four items of an account, in the order they are added: the account's own for http and
  // https, then the default ones with basic authentication, labelled "<host> (<account>)".
  static std::vector<Credential> credentialsOf(const std::string& host, long long port, const std::string& account);

  // `script`: the proxy script, or none when none is installed where only root can change it.
  MachineProxy(std::optional<std::filesystem::path> script, const std::string& password)
      : script_(std::move(script)), password_(password) {}

  // `secret` goes to the script on its standard input, never on a command line.
  bool addCredential(const Credential& item, const std::string& secret) const;
  bool setWebProxy(const std::string& host, long long port) const;
  bool setSecureWebProxy(const std::string& host, long long port) const;
  // At least one entry: without one the bypass list stays as it was.
  bool setBypassDomains(const std::vector<std::string>& entries) const;
  bool switchOffWebProxy() const;
  bool switchOffSecureWebProxy() const;

 private:
  bool run(std::vector<std::string> arguments, const std::string& input = {}) const;

  std::optional<std::filesystem::path> script_;
  const std::string& password_;  // the task's, alive while its handler runs
  mutable bool missingScriptLogged_ = false;
};

}  // namespace oblanto
