#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/logging/reported_state.h"

namespace oblanto {

class HBTaskHandler;

// Keeps the disk in line with the content groups and display groups the server assigns.
class ContentCleanup {
 public:
  struct Folders {
    std::filesystem::path applicationSupport;  // the player's data folder
    std::filesystem::path sync;                // downloads arrive here
    std::filesystem::path live;                // the played content groups
    std::filesystem::path settings;            // holds "adscheduler/displaygroups.json"
  };

  // `keptNames` are the lower-case names the root clean-up never removes; the player's own
  // working folders are always among them (see kAlwaysKeptNames).
  ContentCleanup(Folders folders, std::vector<std::string> extraKeptNames = {});

  // Names of the data folder that a clean-up never removes (compared lower-cased). Besides the
  // folders of played and downloaded content, the settings, the keys, the logs and the unsent
  // proof of play survive, so a clean-up never destroys the player's identity or its play logs,
  // and so do the instance lock and the web engine's storage of the running player.
  static const std::vector<std::string> kAlwaysKeptNames;

  // Writes "displaygroups.json" when the list differs from the stored one, a missing or unusable
  // file holding none (absent: nothing). True when the file changed.
  bool readDisplayGroup(const std::optional<std::vector<std::string>>& displaygroups) const;

  // Cancels the downloads of groups no longer assigned, deletes their folders from "sync" and
  // "live" (a player never registered deletes nothing there), reloads playback when "live"
  // changed, and with no group at all clears the data folder down to the kept names.
  void cleanContentRootDirectoryAndSubdirectories(const std::optional<std::vector<std::string>>& contentgroups,
                                                  HBTaskHandler& handler, bool registeredBefore,
                                                  const std::function<void()>& reload) const;

  // True when at least one entry was deleted.
  static bool cleanContentGroupDirectory(const std::filesystem::path& folder, const std::vector<std::string>& assigned,
                                         bool registeredBefore);
  void cleanContentRootDirectory() const;

 private:
  Folders folders_;
  std::vector<std::string> keptNames_;
  // A server that sends no content groups does so on every heartbeat; logged once per change.
  mutable ReportedState contentgroupsMissing_;
};

}  // namespace oblanto
