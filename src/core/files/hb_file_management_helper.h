#pragma once

// The player's folders and files. The application-support folder is dataRoot(); the named
// folders inside it are created on demand with mode 0755, files with mode 0644. Nothing here
// throws: a folder or file that cannot be had is none, a failed write, removal or listing is
// logged and answered with false or none. Callable from any thread.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/model/clock.h"

namespace oblanto {

class HBFileManagementHelper {
 public:
  using Path = std::filesystem::path;

  static constexpr mode_t fileAttributes = 0644;
  static constexpr mode_t directoryAttributes = 0755;
  static constexpr mode_t keyDirectoryAttributes = 0700;
  static constexpr mode_t keyFileAttributes = 0600;

  // Folders of the application-support folder.
  static constexpr const char* liveFolder = "live";          // downloaded content
  static constexpr const char* settingsFolder = "settings";  // screen arrangement, on/off schedules
  static constexpr const char* playLogsFolder = "playLogs";  // one play-log file a day
  static constexpr const char* tmpFilesFolder = "tmpFiles";  // temporary and output files
  static constexpr const char* externalFolder = "external";  // the advertising apps' own folders
  static constexpr const char* vpnFolder = "VPN";            // one sub-folder per serial number

  HBFileManagementHelper() = delete;

  // Created again when it was removed.
  static std::optional<Path> applicationSupportDirectory();

  // The content root: the shipped default content for a player never registered (neither
  // `playerisRegistered` nor `RegisteredBefore`), else "live" in the application-support folder.
  // Default content that is not there is logged once.
  static std::optional<Path> contentDirectory();

  // The shipped resources: <prefix>/share/oblanto beside the program's <prefix>/bin, in an
  // installation as in the build tree. None when it does not exist.
  static std::optional<Path> resourcesDirectory();
  // OBLANTO_DEFAULT_CONTENT when set, else "DefaultContent" of the resources; none without either.
  // Neither checked nor created.
  static std::optional<Path> defaultContentDirectory();

  // The sub-folder `name` of `base`, created when missing; none for a base of none, a name that
  // would leave the base (absolute, ".."), or a failed creation.
  static std::optional<Path> directory(const std::string& name, const std::optional<Path>& base);
  // The file `name` in `base`, created empty when missing (an existing file is kept as it is).
  static std::optional<Path> createFile(const std::string& name, const std::optional<Path>& base);

  // "<serial>-<yyyy-MM-dd>_playLog.csv" of the current local day in "playLogs". A missing file is
  // created holding `headerRow()` (the play-log collector's header row) when one is given.
  static std::optional<Path> playLogFile(const std::function<std::string()>& headerRow = {},
                                         const Clock& clock = SystemClock::shared());
  static std::optional<Path> playLogsDirectory();
  static std::optional<Path> tmpFilesDirectory();

  // The folder of the player's keys and credentials (mode 0700, outside every folder that
  // content clean-up works in). Its files belong written with keyFileAttributes.
  static std::optional<Path> keyDirectory();

  // True when the folder exists afterwards (also when it existed before).
  static bool createDirectory(const Path& path);
  // Replaces the file's whole content atomically; false (logged) on failure.
  static bool write(std::string_view data, const Path& path, mode_t mode = fileAttributes);
  // Removes a file, or a folder with its content; false (logged) on failure, a missing path too.
  static bool removeItem(const Path& path);
  // The names of the folder's entries, hidden ones included, unsorted.
  static std::optional<std::vector<std::string>> contentsOfDirectory(const Path& path);
  // The folder's entries without hidden ones, oldest creation first (stable); an entry without
  // a readable date comes first.
  static std::optional<std::vector<Path>> contentsOfDirectorySortedByDate(const Path& path);

  // "<name>.sh" of the scripts root runs for the player: "<resources>/scripts", else the package's
  // ("/usr/share/oblanto/scripts", "/usr/local/share/oblanto/scripts"), the first where only root
  // can change it; none when no folder holds one.
  static std::optional<Path> scriptPath(const std::string& name);
  static std::optional<Path> updateOpenVPNScript() { return scriptPath("updateOpenVPN"); }
  static std::optional<Path> installOpenVPNScript() { return scriptPath("installOpenVPN"); }
  static std::optional<Path> executeSudoCommandScript() { return scriptPath("executeSudoCommand"); }
  static std::optional<Path> updateSudoersScript() { return scriptPath("updateSudoers"); }
};

}  // namespace oblanto
