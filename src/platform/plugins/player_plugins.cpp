/*
 * Finds a plugin's file under lib/oblanto, loads it and looks up one entry point in it. Each
 * function builds on the one above it, and the reason for a failure travels back as text, which
 * openPlayerPluginEntry completes with the plugin's name and logs.
 */
#include "platform/plugins/player_plugins.h"

#include <algorithm>

#include <dlfcn.h>

#include "base/logging/log.h"
#include "platform/files/executable_path.h"

namespace oblanto {

namespace fs = std::filesystem;

std::vector<fs::path> playerPluginCandidates(const std::string& fileName) {
  std::vector<fs::path> candidates;
  const auto program = executablePath();
  if (!program) return candidates;
  // For a program /opt/x/bin/player the two parent steps give /opt/x, so the file is sought in
  // /opt/x/lib/oblanto.
  candidates.push_back(program->parent_path().parent_path() / "lib" / "oblanto" / fileName);
  const fs::path buildTree(OBLANTO_BUILD_TREE);
  // Compared by path component, not by character: with a build tree /b/out, /b/out/tests/t lies
  // inside it and /b/out2/t does not.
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

void* openPlayerPluginEntry(const std::string& what, const std::string& fileName, const char* symbol,
                            std::string& whyNot) {
  // OpenedPlugin does not close its handle when it goes out of scope, so the entry stays callable
  // after the return.
  const OpenedPlugin plugin = openPlayerPlugin(fileName);
  void* entry = nullptr;
  if (plugin.handle != nullptr) {
    entry = dlsym(plugin.handle, symbol);
    if (entry == nullptr) whyNot = std::string("has no ") + symbol;
  } else {
    whyNot = plugin.error;
  }
  if (entry != nullptr) {
    LOG_INFO("{} loaded from {}", what, plugin.file.string());
  } else {
    whyNot = what + " plugin " + fileName + " " + whyNot;
    LOG_ERROR("{}", whyNot);
  }
  return entry;
}

}  // namespace oblanto
