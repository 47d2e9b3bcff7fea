#include "core/settings/settings_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/base/atomic_file.h"
#include "core/logging/log.h"
#include "core/model/player_paths.h"

namespace oblanto::settings {
namespace {

// A change within this many ns of the file's last change may not move its time stamps (coarse
// file-system clocks), so such a file is read again instead of trusted.
constexpr std::int64_t kRacyWindowNs = 1'000'000'000;

std::int64_t nanos(const timespec& t) { return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

std::int64_t nowNanos() {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return nanos(t);
}

// Holds the lock file of the domain for the life of the object (writers of every process).
class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

SettingsFile::SettingsFile(std::filesystem::path path) : path_(std::move(path)) {}

std::shared_ptr<SettingsFile> SettingsFile::standard() {
  static std::mutex mutex;
  static std::shared_ptr<SettingsFile> current;
  const auto path = configRoot() / "settings.json";
  std::lock_guard lock(mutex);
  if (!current || current->path() != path) current = std::make_shared<SettingsFile>(path);
  return current;
}

void SettingsFile::refreshLocked(bool force) const {
  struct stat st{};
  Stamp stamp;
  if (::stat(path_.c_str(), &st) == 0) {
    stamp = Stamp{true, st.st_dev, st.st_ino, st.st_size, nanos(st.st_mtim), nanos(st.st_ctim)};
  }
  const bool racy = stamp.exists && nowNanos() - stamp.changed < kRacyWindowNs;
  if (!force && stampValid_ && stamp == stamp_ && !racy) return;

  stamp_ = stamp;
  stampValid_ = true;
  if (!stamp.exists) {
    values_ = nlohmann::json::object();
    unreadable_ = false;
    return;
  }
  std::ifstream in(path_, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto parsed = nlohmann::json::parse(text.str(), nullptr, false);
  if (in.bad() || parsed.is_discarded() || !parsed.is_object()) {
    if (!unreadable_) LOG_WARNING("Settings file {} is not a JSON object; every setting reads its default", path_.string());
    unreadable_ = true;
    values_ = nlohmann::json::object();
    return;
  }
  unreadable_ = false;
  values_ = std::move(parsed);
}

std::optional<nlohmann::json> SettingsFile::object(const std::string& key) const {
  std::lock_guard lock(mutex_);
  refreshLocked(false);
  auto it = values_.find(key);
  if (it == values_.end() || it->is_null()) return std::nullopt;
  return *it;
}

nlohmann::json SettingsFile::snapshot() const {
  std::lock_guard lock(mutex_);
  refreshLocked(false);
  return values_;
}

bool SettingsFile::set(const std::string& key, nlohmann::json value) { return modify(key, &value); }

bool SettingsFile::remove(const std::string& key) { return modify(key, nullptr); }

bool SettingsFile::modify(const std::string& key, const nlohmann::json* value) {
  std::lock_guard lock(mutex_);
  std::error_code ec;
  std::filesystem::create_directories(path_.parent_path(), ec);
  FileLock fileLock(path_.string() + ".lock");
  refreshLocked(true);  // another process may have written since our last read

  if (unreadable_) {
    // Keep the broken file for whoever edited it instead of silently dropping its other keys.
    const auto aside = path_.string() + ".broken";
    if (::rename(path_.c_str(), aside.c_str()) == 0) {
      LOG_WARNING("Moved the unreadable settings file aside to {}", aside);
    }
    unreadable_ = false;
  }
  if (value == nullptr) {
    if (!values_.contains(key)) return true;
    values_.erase(key);
  } else {
    auto it = values_.find(key);
    if (it != values_.end() && *it == *value) return true;  // nothing changes: spare the disk
    values_[key] = *value;
  }
  // The file may hold credentials given by the server, so only the player's user reads it.
  const auto failure = writeFileAtomically(path_, values_.dump(2) + "\n", 0600);
  stampValid_ = false;
  if (failure) {
    LOG_ERROR("Could not write the settings file {}: {}", path_.string(), failure->reason);
    return false;
  }
  return true;
}

}  // namespace oblanto::settings
