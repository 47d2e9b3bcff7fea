#include "base/model/player_paths.h"

#include <cstdlib>

namespace oblanto {
namespace {

std::filesystem::path fromEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value != '/') return {};  // XDG requires absolute paths
  return value;
}

std::filesystem::path xdgRoot(const char* overrideSub, const char* xdgVar, const char* homeRelative) {
  if (auto home = fromEnv("OBLANTO_HOME"); !home.empty()) return home / overrideSub;
  if (auto xdg = fromEnv(xdgVar); !xdg.empty()) return xdg / kBundleIdentifier;
  if (auto home = fromEnv("HOME"); !home.empty()) return home / homeRelative / kBundleIdentifier;
  std::error_code ec;
  auto tmp = std::filesystem::temp_directory_path(ec);
  return (ec ? std::filesystem::path("/tmp") : tmp) / kBundleIdentifier / overrideSub;
}

}  // namespace

std::filesystem::path dataRoot() { return xdgRoot("data", "XDG_DATA_HOME", ".local/share"); }
std::filesystem::path configRoot() { return xdgRoot("config", "XDG_CONFIG_HOME", ".config"); }
std::filesystem::path stateRoot() { return xdgRoot("state", "XDG_STATE_HOME", ".local/state"); }
std::filesystem::path logDirectory() { return stateRoot() / "Logs"; }

}  // namespace oblanto
