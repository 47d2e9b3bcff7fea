#pragma once

// "displaygroups.json" in the folder "adscheduler" of the settings folder: the ids of the display
// groups the server assigns this player, one JSON array of strings. The heartbeat writes it, the
// ad schedulers read it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace oblanto {

class DisplayGroupsFile {
 public:
  // Far more than any list of groups: a larger file is not read.
  static constexpr std::uintmax_t kMaxSize = 1024 * 1024;

  // The file in a settings folder.
  static std::filesystem::path in(const std::filesystem::path& settingsFolder);

  // The stored ids; none when the file is missing. A file that cannot be read, is too large, is not
  // JSON or not an array of strings holds no ids: the empty list, and `problem` says why;
  // `unreadable` is set for all but the JSON that is no array of strings.
  static std::optional<std::vector<std::string>> read(const std::filesystem::path& file, std::string* problem = nullptr,
                                                      bool* unreadable = nullptr);

  // Replaces the file atomically, pretty-printed; false when that fails.
  static bool write(const std::filesystem::path& file, const std::vector<std::string>& groups);
};

}  // namespace oblanto
