/*
 * Turns each change of the machine's proxy into arguments for one installed script, which the
 * shell runs with root's rights. The public methods build the list, its first word naming the
 * script's command; run puts the script's path in front and turns an exception into a logged
 * false. A credential's secret travels in the script's input instead, behind a random marker that
 * is also passed as an argument.
 */
#include "tasks/machine/machine_proxy.h"

#include <array>
#include <exception>
#include <random>

#include "base/logging/log.h"
#include "platform/process/hb_process_helper.h"

namespace oblanto {
namespace {

// A line the script waits for before it reads the secret: whatever sudo left unread before it
// (the task's password, where sudo asked for none) is never taken for the secret.
std::string freshMarker() {
  std::random_device random;
  std::string marker = "oblanto-secret-";
  constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                         '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  // 32 digits of 4 random bits each make 128 bits; 16 divides the generator's range evenly, so no
  // digit is favoured.
  for (int i = 0; i < 32; ++i) marker += kHex[random() % kHex.size()];
  return marker;
}

bool holdsLineBreakOrNul(const std::string& text) {
  // The explicit length 3 keeps the NUL in the set; a string built from the bare literal would end
  // before it.
  return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

}  // namespace

std::vector<MachineProxy::Credential> MachineProxy::credentialsOf(const std::string& host, long long port,
                                                                  const std::string& account) {
  const std::string label = host + " (" + account + ")";
  return {{account, "tarvish_proxy", "http", host, port, "none", ""},
          {account, "tarvish_proxy", "htsx", host, port, "none", ""},
          {account, "default", "http", host, port, "http", label},
          {account, "default", "htsx", host, port, "http", label}};
}

bool MachineProxy::run(std::vector<std::string> arguments, const std::string& input) const {
  if (!script_) {
    if (!missingScriptLogged_)
      LOG_ERROR("the proxy script is not installed where only root can change it; the machine's proxy is not changed");
    missingScriptLogged_ = true;
    return false;
  }
  // The shell reads the script named by its first argument. The command then sits at index 1,
  // where the warning below finds it, so callers must pass at least one argument.
  arguments.insert(arguments.begin(), script_->string());
  try {
    // Read by the shell: the installed file needs no execute bit.
    HBProcessHelper::executePrivileged(password_, "/bin/sh", arguments, input);
    return true;
  } catch (const std::exception& error) {
    LOG_WARNING("the proxy script's {} failed: {}", arguments.at(1), error.what());
    return false;
  }
}

bool MachineProxy::addCredential(const Credential& item, const std::string& secret) const {
  // The secret is one line of the script's input.
  if (secret.empty() || holdsLineBreakOrNul(secret)) return false;
  const std::string marker = freshMarker();
  std::vector<std::string> arguments = {
      "credential",       marker, item.account, item.comment, item.protocol, item.server, std::to_string(item.port),
      item.authentication};
  // The label comes last, so leaving it out shifts no other argument.
  if (!item.label.empty()) arguments.push_back(item.label);
  std::string input;
  // A secret of 12 bytes needs 47 + 12 + 2 = 61 bytes, two of them line ends. Reserved up front,
  // the string never grows and leaves no copy of the secret in a freed buffer.
  input.reserve(marker.size() + secret.size() + 2);
  input.append(marker).append("\n").append(secret).append("\n");
  const bool added = run(std::move(arguments), input);
  std::fill(input.begin(), input.end(), '\0');
  return added;
}

bool MachineProxy::setWebProxy(const std::string& host, long long port) const {
  return run({"web-proxy", host, std::to_string(port)});
}

bool MachineProxy::setSecureWebProxy(const std::string& host, long long port) const {
  return run({"secure-web-proxy", host, std::to_string(port)});
}

bool MachineProxy::setBypassDomains(const std::vector<std::string>& entries) const {
  if (entries.empty()) return false;
  std::vector<std::string> arguments = {"bypass-domains"};
  arguments.insert(arguments.end(), entries.begin(), entries.end());
  return run(std::move(arguments));
}

bool MachineProxy::switchOffWebProxy() const { return run({"web-proxy-off"}); }

bool MachineProxy::switchOffSecureWebProxy() const { return run({"secure-web-proxy-off"}); }

}  // namespace oblanto
