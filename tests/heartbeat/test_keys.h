#pragma once

#include <filesystem>

namespace oblanto::testing {

// A key folder holding the fixed test key of the player, so that a test need not make a
// 4096-bit key of its own.
inline std::filesystem::path preparedKeyFolder(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(std::filesystem::path(OBLANTO_FIXTURES_DIR) / "heartbeat/player_test_key.pem",
                             folder / "HeartBeat.key", std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(folder / "HeartBeat.key", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  return folder;
}

}  // namespace oblanto::testing
