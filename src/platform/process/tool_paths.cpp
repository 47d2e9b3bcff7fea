#include "platform/process/tool_paths.h"

#include <cstdlib>
#include <mutex>

namespace oblanto {
namespace {

std::mutex& folderMutex() {
  static std::mutex mutex;
  return mutex;
}
// OBLANTO_TOOL_FOLDER, for tests of the whole player: its tools then come from that folder. A
// player built for machines never reads it: it would choose the sudo that gets the password.
std::filesystem::path& folder() {
  static std::filesystem::path value = [] {
#if OBLANTO_TEST_HOOKS
    const char* set = std::getenv("OBLANTO_TOOL_FOLDER");
    if (set != nullptr && *set != '\0') return std::filesystem::path(set);
#endif
    return std::filesystem::path();
  }();
  return value;
}

const char* debianPath(Tool tool) {
  switch (tool) {
    case Tool::sudo: return "/usr/bin/sudo";
    case Tool::systemctl: return "/usr/bin/systemctl";
    case Tool::timedatectl: return "/usr/bin/timedatectl";
    case Tool::hostnamectl: return "/usr/bin/hostnamectl";
    case Tool::rtcwake: return "/usr/sbin/rtcwake";
    case Tool::ethtool: return "/usr/sbin/ethtool";
    case Tool::install: return "/usr/bin/install";
    case Tool::visudo: return "/usr/sbin/visudo";
    case Tool::lp: return "/usr/bin/lp";
    case Tool::lpstat: return "/usr/bin/lpstat";
  }
  return "";
}

}  // namespace

std::string ToolPaths::fileName(Tool tool) { return std::filesystem::path(debianPath(tool)).filename().string(); }

std::filesystem::path ToolPaths::path(Tool tool) {
  std::lock_guard lock(folderMutex());
  if (folder().empty()) return debianPath(tool);
  return folder() / fileName(tool);
}

void ToolPaths::useFolder(const std::filesystem::path& f) {
  std::lock_guard lock(folderMutex());
  folder() = f;
}

}  // namespace oblanto
