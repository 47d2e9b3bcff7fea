#pragma once

// The player's settings domain: one JSON object in a file, one value per key. Nothing is held
// across a change of the file: every read checks the file again, so a write by another part of
// the player, another process or a hand edit is seen by the next read. Writes replace the file
// atomically under a lock shared with other processes, after re-reading it when it changed, so
// that concurrent writers of different keys do not undo each other.
//
// A file that does not read as a JSON object may be one that another program is writing in place
// right now: it is read again after a short wait before it counts as broken. While it is broken
// (or larger than kMaxBytes, or not a regular file: a FIFO is never waited on) reads answer the
// values of the last good read, and the next write moves it aside to "<file>.broken" (logged) and
// writes those values with its own change. Bytes read again unchanged are not parsed again.

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace oblanto::settings {

class SettingsFile {
 public:
  // Larger files are refused: a settings domain is a few kilobytes, and every change reads it.
  static constexpr std::uintmax_t kMaxBytes = 4u * 1024 * 1024;

  // `settleTime`: how long a file that does not read is given to be finished by its writer.
  explicit SettingsFile(std::filesystem::path path,
                        std::chrono::milliseconds settleTime = std::chrono::milliseconds(300));

  // The file of the player: "settings.json" in configRoot(). Follows OBLANTO_HOME when it changes.
  static std::shared_ptr<SettingsFile> standard();

  const std::filesystem::path& path() const { return path_; }

  // The stored value, or none when the key is absent (or the file is missing).
  std::optional<nlohmann::json> object(const std::string& key) const;
  // The whole domain, as a JSON object.
  nlohmann::json snapshot() const;

  // Both answer false (and log) when the file could not be written.
  bool set(const std::string& key, nlohmann::json value);
  bool remove(const std::string& key);

  // Removes what writers killed mid-write left beside the file (under the writers' lock); the
  // number removed. Called at start.
  int removeAbandonedTemporaryFiles();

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
  // `same`: the bytes of the last read, whose values values_ holds.
  enum class Content { object, same, missing, broken, tooLarge, notRegular };
  // The bytes last parsed and what they were.
  struct Parsed {
    std::string text;
    Content content;
  };

  Stamp currentStamp() const;
  // Reads the file when it changed since the last read; with `settle` (and always before the
  // first good read), a file that does not read is read again until it does or the settle time
  // has passed.
  void refreshLocked(bool settle) const;
  Content load(const Stamp& stamp, nlohmann::json& out) const;
  bool modify(const std::string& key, const nlohmann::json* value);
  bool changes(const std::string& key, const nlohmann::json* value) const;

  std::filesystem::path path_;
  std::chrono::milliseconds settleTime_;
  mutable std::mutex mutex_;
  mutable nlohmann::json values_ = nlohmann::json::object();  // the last good read
  mutable std::optional<Parsed> parsed_;
  mutable Stamp stamp_;
  mutable bool stampValid_ = false;
  mutable bool unreadable_ = false;  // the file as it is now: broken or too large
  mutable bool goodRead_ = false;    // values_ came from the file at least once
  mutable bool settled_ = false;     // the unreadable file as it is now was given its settle time
};

}  // namespace oblanto::settings
