#include "base/settings/settings_file.h"

#include "base/file_text.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "base/atomic_file.h"
#include "base/logging/log.h"
#include "base/model/player_paths.h"

namespace oblanto::settings {
namespace {

// A change within this many ns of the file's last change may not move its time stamps (coarse
// file-system clocks), so such a file is read again instead of trusted.
constexpr std::int64_t kRacyWindowNs = 1'000'000'000;
constexpr auto kSettleStep = std::chrono::milliseconds(50);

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

SettingsFile::SettingsFile(std::filesystem::path path, std::chrono::milliseconds settleTime)
    : path_(std::move(path)), settleTime_(settleTime) {}

std::shared_ptr<SettingsFile> SettingsFile::standard() {
  static std::mutex mutex;
  static std::shared_ptr<SettingsFile> current;
  const auto path = configRoot() / "settings.json";
  std::lock_guard lock(mutex);
  if (!current || current->path() != path) current = std::make_shared<SettingsFile>(path);
  return current;
}

SettingsFile::Stamp SettingsFile::currentStamp() const {
  struct stat st{};
  if (::stat(path_.c_str(), &st) != 0) return {};
  return Stamp{true, st.st_dev, st.st_ino, st.st_size, nanos(st.st_mtim), nanos(st.st_ctim)};
}

SettingsFile::Content SettingsFile::load(const Stamp& stamp, nlohmann::json& out) const {
  if (!stamp.exists) return Content::missing;
  if (std::uintmax_t(stamp.size) > kMaxBytes) return Content::tooLarge;
  auto text = readFileText(path_, kMaxBytes);
  if (!text) {
    if (notRegularFile(errno)) return Content::notRegular;
    return ::access(path_.c_str(), F_OK) == 0 ? Content::tooLarge : Content::missing;
  }
  // The same bytes as the last read (a file read again because its stamp cannot be trusted yet)
  // are not parsed again.
  if (parsed_ && *text == parsed_->text) return parsed_->content == Content::object ? Content::same : Content::broken;
  auto parsed = nlohmann::json::parse(*text, nullptr, false);
  const Content content = parsed.is_discarded() || !parsed.is_object() ? Content::broken : Content::object;
  parsed_ = Parsed{std::move(*text), content};
  if (content == Content::object) out = std::move(parsed);
  return content;
}

void SettingsFile::refreshLocked(bool settle) const {
  Stamp stamp = currentStamp();
  const bool racy = stamp.exists && nowNanos() - stamp.changed < kRacyWindowNs;
  const bool unchanged = stampValid_ && stamp == stamp_ && !racy;
  if (unchanged && !(unreadable_ && settle && !settled_)) return;

  nlohmann::json parsed;
  Content content = load(stamp, parsed);
  // Another program may be writing the file in place right now (an editor, "cmd > file"): give
  // it a moment before the file counts as broken.
  bool settled = false;
  if (content == Content::broken && (settle || !goodRead_)) {
    settled = true;
    const auto end = std::chrono::steady_clock::now() + settleTime_;
    while (content == Content::broken && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(kSettleStep);
      stamp = currentStamp();
      content = load(stamp, parsed);
    }
  }

  const bool reported = unreadable_ && stampValid_ && stamp == stamp_;
  // Said once as the file goes: its absence is then the stamp the next reads compare with.
  const bool gone = stampValid_ && stamp_.exists && goodRead_;
  stamp_ = stamp;
  stampValid_ = true;
  settled_ = settled || (reported && settled_);
  switch (content) {
    case Content::object:
    case Content::same:
      if (content == Content::object) values_ = std::move(parsed);
      unreadable_ = false;
      goodRead_ = true;
      return;
    case Content::missing:
      if (gone) LOG_WARNING("Settings file {} is gone; every setting takes its default", path_.string());
      values_ = nlohmann::json::object();
      parsed_.reset();
      unreadable_ = false;
      return;
    case Content::broken:
      if (!reported)
        LOG_WARNING("Settings file {} is not a JSON object; the values of its last good read stay in force",
                    path_.string());
      break;
    case Content::notRegular:
      if (!reported)
        LOG_WARNING("Settings file {} is not a regular file; the values of its last good read stay in force",
                    path_.string());
      break;
    case Content::tooLarge:
      if (!reported)
        LOG_WARNING("Settings file {} is larger than {} bytes and is not read; the values of its last good read "
                    "stay in force", path_.string(), kMaxBytes);
      break;
  }
  unreadable_ = true;  // values_ keeps the last good read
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

bool SettingsFile::changes(const std::string& key, const nlohmann::json* value) const {
  const auto it = values_.find(key);
  if (value == nullptr) return it != values_.end();
  return it == values_.end() || *it != *value;
}

bool SettingsFile::modify(const std::string& key, const nlohmann::json* value) {
  std::lock_guard lock(mutex_);
  // A write that changes nothing of the file as last read costs no lock and no read.
  refreshLocked(false);
  if (!unreadable_ && !changes(key, value)) return true;

  std::error_code ec;
  std::filesystem::create_directories(path_.parent_path(), ec);
  FileLock fileLock(path_.string() + ".lock");
  refreshLocked(true);  // reads again only when another process wrote since

  if (unreadable_) {
    // Kept for whoever wrote it; the values of the last good read go on in the new file.
    const auto aside = path_.string() + ".broken";
    if (::rename(path_.c_str(), aside.c_str()) == 0)
      LOG_WARNING("Moved the unreadable settings file {} aside to {}", path_.string(), aside);
    else
      LOG_ERROR("Could not move the unreadable settings file {} aside: {}", path_.string(), std::strerror(errno));
    unreadable_ = false;
  } else if (!changes(key, value)) {
    return true;
  }
  if (value == nullptr) values_.erase(key);
  else values_[key] = *value;
  parsed_.reset();  // values_ no longer those of the last bytes read

  // The file may hold credentials given by the server, so only the player's user reads it.
  const auto failure = writeFileAtomically(
      path_, values_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n", 0600);
  if (failure) {
    stampValid_ = false;
    LOG_ERROR("Could not write the settings file {}: {}", path_.string(), failure->reason);
    return false;
  }
  stamp_ = currentStamp();
  stampValid_ = true;
  return true;
}

int SettingsFile::removeAbandonedTemporaryFiles() {
  std::lock_guard lock(mutex_);
  std::error_code ec;
  if (!std::filesystem::exists(path_.parent_path(), ec)) return 0;
  FileLock fileLock(path_.string() + ".lock");
  const int removed = oblanto::removeAbandonedTemporaryFiles(path_);
  if (removed > 0) LOG_INFO("Removed {} temporary files that interrupted writes of {} left", removed, path_.string());
  return removed;
}

}  // namespace oblanto::settings
