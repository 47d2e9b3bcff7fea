/*
 * Works out the player's folders from environment variables, read anew on each call. Each root
 * tries OBLANTO_HOME, its XDG variable and HOME in turn, and falls back to the temporary folder.
 * Paths are only composed here; no folder is created.
 */
#include "base/model/player_paths.h"

#include <cstdlib>

namespace oblanto {
namespace {

using Variable = std::function<std::string(const char*)>;

std::string processVariable(const char* name) {
  const char* value = std::getenv(name);
  // A std::string must not be built from the null that getenv gives for an unset name.
  return value != nullptr ? value : "";
}

std::filesystem::path absolute(const Variable& variable, const char* name) {
  std::string value = variable(name);
  if (value.empty() || value.front() != '/') return {};  // XDG requires absolute paths
  return value;
}

std::filesystem::path xdgRoot(const Variable& variable, const char* overrideSub, const char* xdgVar,
                              const char* homeRelative) {
  // An empty path stands for unset, empty or relative alike, so a relative value falls through to
  // the next choice.
  if (auto home = absolute(variable, "OBLANTO_HOME"); !home.empty()) return home / overrideSub;
  if (auto xdg = absolute(variable, xdgVar); !xdg.empty()) return xdg / kBundleIdentifier;
  if (auto home = absolute(variable, "HOME"); !home.empty()) return home / homeRelative / kBundleIdentifier;
  std::error_code ec;
  auto tmp = std::filesystem::temp_directory_path(ec);
  // The sub-folder keeps the three roots apart under one parent, as in /tmp/oblanto/data.
  return (ec ? std::filesystem::path("/tmp") : tmp) / kBundleIdentifier / overrideSub;
}

}  // namespace

std::filesystem::path dataRoot() { return dataRootIn(processVariable); }
std::filesystem::path configRoot() { return xdgRoot(processVariable, "config", "XDG_CONFIG_HOME", ".config"); }
std::filesystem::path stateRoot() { return xdgRoot(processVariable, "state", "XDG_STATE_HOME", ".local/state"); }
std::filesystem::path dataRootIn(const Variable& variable) {
  return xdgRoot(variable, "data", "XDG_DATA_HOME", ".local/share");
}
std::filesystem::path logDirectory() { return stateRoot() / "Logs"; }

}  // namespace oblanto
