#include "tasks/model/openvpn_config_check.h"

#include <algorithm>
#include <array>
#include <string>

namespace oblanto {
namespace {

// "user", "group" and "script-security" would override the unit's own options, which come first.
constexpr std::array<std::string_view, 31> kRefused = {"plugin",
                                                       "up",
                                                       "down",
                                                       "down-pre",
                                                       "route-up",
                                                       "route-pre-down",
                                                       "ipchange",
                                                       "client-connect",
                                                       "client-disconnect",
                                                       "learn-address",
                                                       "auth-user-pass-verify",
                                                       "tls-verify",
                                                       "tls-crypt-v2-verify",
                                                       "iproute",
                                                       "script-security",
                                                       "config",
                                                       "log",
                                                       "log-append",
                                                       "status",
                                                       "writepid",
                                                       "cd",
                                                       "chroot",
                                                       "daemon",
                                                       "management",
                                                       "tmp-dir",
                                                       "syslog",
                                                       "setenv",
                                                       "setenv-safe",
                                                       "up-restart",
                                                       "user",
                                                       "group"};

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

std::optional<std::string> refuseOpenVpnConfiguration(std::string_view text) {
  std::string inlineBlock;  // the tag of the block being skipped
  size_t start = 0;
  int lineNumber = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) continue;
    line = line.substr(first);
    if (!inlineBlock.empty()) {
      if (lowerAscii(line).starts_with("</" + inlineBlock + ">")) inlineBlock.clear();
      continue;
    }
    if (line.front() == '#' || line.front() == ';') continue;
    if (line.front() == '<') {
      const size_t close = line.find('>');
      if (close == std::string_view::npos || close < 2)
        return "line " + std::to_string(lineNumber) + ": a broken inline block";
      inlineBlock = lowerAscii(line.substr(1, close - 1));
      continue;
    }
    const size_t nameEnd = line.find_first_of(" \t\r");
    std::string name = lowerAscii(line.substr(0, nameEnd));
    // Directives may be written as in the command line, with the two dashes.
    if (name.starts_with("--")) name.erase(0, 2);
    if (std::find(kRefused.begin(), kRefused.end(), name) != kRefused.end())
      return "line " + std::to_string(lineNumber) + ": the directive \"" + name + "\" is not accepted";
    if (end == text.size()) break;
  }
  if (!inlineBlock.empty()) return "the inline block <" + inlineBlock + "> is not closed";
  return std::nullopt;
}

}  // namespace oblanto
