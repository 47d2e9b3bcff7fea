#pragma once

// The player's settings domain: one JSON object in a file, one value per key. Nothing is held
// across a change of the file: every read checks the file again, so a write by another part of
// the player, another process or a hand edit is seen by the next read. Writes replace the file
// atomically under a lock shared with other processes, after re-reading it, so that concurrent
// writers of different keys do not undo each other.

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace oblanto::settings {

class SettingsFile {
 public:
  explicit SettingsFile(std::filesystem::path path);

  // The file of the player: "settings.json" in configRoot(). Follows OBLANTO_HOME when it changes.
  static std::shared_ptr<SettingsFile> standard();

  const std::filesystem::path& path() const { return path_; }

  // The stored value, or none when the key is absent (or the file is missing or unreadable).
  std::optional<nlohmann::json> object(const std::string& key) const;
  // The whole domain, as a JSON object.
  nlohmann::json snapshot() const;

  // Both answer false (and log) when the file could not be written.
  bool set(const std::string& key, nlohmann::json value);
  bool remove(const std::string& key);

 private:
  struct Stamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified = 0;  // ns
    std::int64_t changed = 0;   // ns
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };

  void refreshLocked(bool force) const;
  bool modify(const std::string& key, const nlohmann::json* value);

  std::filesystem::path path_;
  mutable std::mutex mutex_;
  mutable nlohmann::json values_ = nlohmann::json::object();
  mutable Stamp stamp_;
  mutable bool stampValid_ = false;
  mutable bool unreadable_ = false;
};

}  // namespace oblanto::settings
