#pragma once

#include <QUrl>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "content/serial_tasks.h"

namespace oblanto {

class NetworkThread;

// Copies of remote media files on disk, in "external/cache" of the application-support folder:
// one folder per host, below it the URL's path. The first ask for a URL answers the URL itself
// while the file is fetched in the background; later asks answer the local copy. Files 30 days
// old go at the next start. The clean-up and every download run one after another on a chain
// of their own; callers never wait for them.
class CacheManager {
 public:
  struct Environment {
    // Where the copies live; by default "cache" in "external" of the application-support folder.
    std::optional<std::filesystem::path> cacheDirectory;
    // The space left for the player's files; by default what the file system tells.
    std::function<std::int64_t(const std::filesystem::path& folder)> freeDiskSpace;
    std::function<std::chrono::system_clock::time_point()> now;
    // A download ends when no byte came for this long, however long the whole takes.
    std::chrono::milliseconds timeout{60'000};
  };

  static CacheManager& shared();
  CacheManager();
  explicit CacheManager(Environment environment);
  ~CacheManager();  // lets the queued jobs end
  CacheManager(const CacheManager&) = delete;
  CacheManager& operator=(const CacheManager&) = delete;

  // Queues the purge of old files; returns at once.
  void startCleanup();
  // The local copy when there is one; else the URL itself, and a download is queued when the
  // URL can be cached at all. Any thread.
  QUrl cachedURL(const QUrl& remote);
  // Where the copy of the URL lies (whether it exists or not); the URL itself when it has no
  // place in the cache.
  QUrl localURL(const QUrl& remote) const;
  // Removes the files of the tree that are 30 days old, then the folders left empty.
  void cleanDirectory(const std::filesystem::path& path);
  // Removes the file when it is 30 days old: by its creation date, or its modification date
  // when that is earlier or the file system keeps no creation date.
  void deleteIfExpired(const std::filesystem::path& file);
  // Runs after everything queued so far (tests and shutdown).
  void waitForQueuedJobs();

  const std::optional<std::filesystem::path>& cacheDirectory() const { return cacheDirectory_; }

  static constexpr std::chrono::seconds kMaxAge{2'592'000};

 private:
  std::optional<std::filesystem::path> localPath(const QUrl& remote) const;
  void download(const QUrl& remote);

  Environment env_;
  std::optional<std::filesystem::path> cacheDirectory_;
  std::unique_ptr<NetworkThread> network_;
  SerialTasks serializer_;  // last: its worker ends first
};

}  // namespace oblanto
