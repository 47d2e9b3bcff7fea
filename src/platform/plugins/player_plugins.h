#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace oblanto {

// Where a plugin of the player named `fileName` is looked for, in order: lib/oblanto beside the
// program's bin/ (an installation, or the build tree's player), then, for the build tree's other
// programs (tests, benchmarks), the build tree's own lib/oblanto. An installed program never looks
// into a build tree.
std::vector<std::filesystem::path> playerPluginCandidates(const std::string& fileName);

// The first of the candidates that exists; empty when none does, `whyNot` then saying where it was
// looked for.
std::filesystem::path findPlayerPlugin(const std::string& fileName, std::string& whyNot);

// A plugin that is a plain shared library (no Qt in it), opened for the life of the program;
// `error` says why it is null.
struct OpenedPlugin {
  void* handle = nullptr;
  std::filesystem::path file;
  std::string error;
};
OpenedPlugin openPlayerPlugin(const std::string& fileName);

// The entry point `symbol` of the plain plugin `fileName`, opened for the life of the program;
// null when it cannot be, `whyNot` then saying why. Logged either way as `what` ("sound decoder").
void* openPlayerPluginEntry(const std::string& what, const std::string& fileName, const char* symbol,
                            std::string& whyNot);

}  // namespace oblanto
