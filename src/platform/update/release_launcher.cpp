/*
 * Decides from systemctl's output whether the player's unit would start the launcher script. The
 * checks run in order and the first that fails returns its reason: exit status, load state, the
 * launcher among the words of the start command, the script on disk, then a pending reload.
 */
#include "platform/update/release_launcher.h"

#include <sys/stat.h>

#include <sstream>

namespace oblanto {
namespace {

constexpr const char* kLauncher = "oblanto-launch.sh";

// Matching the name with its "=" at the start of a line keeps a longer name from matching; a
// property with an empty value gives "", not none.
std::optional<std::string> property(const std::string& shown, const std::string& name) {
  std::istringstream lines(shown);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with(name + "=")) return line.substr(name.size() + 1);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> refuseReleaseStart(int status, const std::string& shown) {
  if (status != 0) return std::string("systemd did not say how the player's unit starts it (systemctl --user show)");
  if (property(shown, "LoadState") != "loaded") return std::string("the player's unit oblanto.service is not loaded");
  const auto start = property(shown, "ExecStart").value_or("");
  // "{ path=/bin/sh ; argv[]=/bin/sh /usr/share/oblanto/scripts/oblanto-launch.sh ; ... }"
  const auto argv = start.find("argv[]=");
  const auto end = start.find(" ;", argv);
  // Without "argv[]=" there are no words, so no launcher is found; without a closing " ;" the
  // count is huge and substr stops at the end of the text.
  std::istringstream words(argv == std::string::npos ? "" : start.substr(argv + 7, end - argv - 7));
  std::optional<std::string> launcher;
  for (std::string word; words >> word;)
    if (word.ends_with(std::string("/") + kLauncher)) launcher = word;
  if (!launcher)
    return std::string("the player's unit does not start the launcher ") + kLauncher +
           ": the drop-in oblanto.service.d/current.conf is missing";
  struct stat info {};
  if (::stat(launcher->c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return "the launcher " + *launcher + " is missing";
  if (property(shown, "NeedDaemonReload") == "yes")
    return std::string("systemd has not loaded the player's unit as it is now (systemctl --user daemon-reload)");
  return std::nullopt;
}

}  // namespace oblanto
