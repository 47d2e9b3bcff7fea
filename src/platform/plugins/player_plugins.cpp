#include "platform/plugins/player_plugins.h"

#include <algorithm>

#include <dlfcn.h>

#include "platform/files/executable_path.h"

namespace oblanto {

namespace fs = std::filesystem;

std::vector<fs::path> playerPluginCandidates(const std::string& fileName) {
  std::vector<fs::path> candidates;
  const auto program = executablePath();
  if (!program) return candidates;
  candidates.push_back(program->parent_path().parent_path() / "lib" / "oblanto" / fileName);
  const fs::path buildTree(OBLANTO_BUILD_TREE);
  const auto [end, rest] = std::mismatch(buildTree.begin(), buildTree.end(), program->begin(), program->end());
  if (end == buildTree.end()) candidates.push_back(buildTree / "lib" / "oblanto" / fileName);
  return candidates;
}

fs::path findPlayerPlugin(const std::string& fileName, std::string& whyNot) {
  const auto candidates = playerPluginCandidates(fileName);
  for (const fs::path& file : candidates) {
    std::error_code ec;
    if (fs::is_regular_file(file, ec)) return file;
  }
  whyNot = "not found" + (candidates.empty() ? std::string() : " in " + candidates.front().parent_path().string());
  return {};
}

OpenedPlugin openPlayerPlugin(const std::string& fileName) {
  OpenedPlugin plugin;
  plugin.file = findPlayerPlugin(fileName, plugin.error);
  if (plugin.file.empty()) return plugin;
  // Its own symbols stay its own: nothing else in the program binds to them.
  plugin.handle = dlopen(plugin.file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (plugin.handle == nullptr) {
    const char* why = dlerror();
    plugin.error = why ? why : "not loaded";
  }
  return plugin;
}

}  // namespace oblanto
