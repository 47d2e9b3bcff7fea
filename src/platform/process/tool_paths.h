#pragma once

#include <filesystem>
#include <string>

namespace oblanto {

// Every system tool the player starts, by what it is for.
enum class Tool {
  sudo,
  systemctl,
  timedatectl,
  hostnamectl,
  rtcwake,
  ethtool,
  install,
  visudo,
  lp,
  lpstat,
};

// Where each tool lives: Debian's paths, or one folder for all of them (tests put recording
// scripts there; in a build with test hooks the environment variable OBLANTO_TOOL_FOLDER names it
// for a whole player).
// Safe to read from any thread; the folder is set before the first run.
class ToolPaths {
 public:
  static std::filesystem::path path(Tool tool);
  // Every tool is then looked up as <folder>/<its file name>; an empty folder restores Debian's.
  static void useFolder(const std::filesystem::path& folder);
  static std::string fileName(Tool tool);
};

}  // namespace oblanto
