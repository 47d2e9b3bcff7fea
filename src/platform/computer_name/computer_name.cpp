/*
 * Finds the name in the machine-info file first and asks the system for its host name only when
 * the file yields an empty one. A file that cannot be opened reads as one without the key.
 */
#include "platform/computer_name/computer_name.h"

#include <unistd.h>

#include <climits>
#include <fstream>
#include <string_view>

namespace oblanto {
namespace {

// One value of an environment-style file: bare, or in single or double quotes (with backslash
// escapes inside double quotes).
std::string unquote(std::string_view value) {
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.remove_suffix(1);
  // The size test keeps a lone quote character from counting as both the opening and the closing
  // one.
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
    return std::string(value.substr(1, value.size() - 2));
  }
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
      // Drops the backslash and keeps the character after it: a\"b becomes a"b. A backslash at the
      // very end has nothing to escape and stays.
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      out += value[i];
    }
    return out;
  }
  return std::string(value);
}

std::string prettyHostname(const std::filesystem::path& machineInfo) {
  std::ifstream in(machineInfo);
  std::string line;
  std::string pretty;
  while (std::getline(in, line)) {
    constexpr std::string_view key = "PRETTY_HOSTNAME=";
    // The key must start the line, so a commented-out entry does not match. A later entry replaces
    // an earlier one, even with an empty value.
    if (line.rfind(key, 0) == 0) pretty = unquote(std::string_view(line).substr(key.size()));
  }
  return pretty;
}

}  // namespace

std::string computerName(const std::filesystem::path& machineInfo) {
  if (std::string pretty = prettyHostname(machineInfo); !pretty.empty()) return pretty;
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name) != 0) return {};
  // A truncated host name may come back without its terminator.
  name[HOST_NAME_MAX] = '\0';
  return name;
}

}  // namespace oblanto
