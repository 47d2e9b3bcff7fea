#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "base/model/clock.h"

namespace oblanto {

// An entry of the "playLogs" folder with its creation date (none when it could not be read).
struct PlayLogFolderEntry {
  std::filesystem::path path;
  std::optional<TimePoint> created;
};

// How many of the newest files the clean-up keeps.
inline constexpr size_t kPlayLogFilesKept = 35;

// Oldest creation date first; an entry without a date sorts first; equal dates keep the given
// order (callers list by name, and names carry the day).
void sortOldestFirst(std::vector<PlayLogFolderEntry>& entries);

}  // namespace oblanto
