/*
 * Appends play records to the day's file, syncs them later, limits the number of files kept and
 * packs them into an archive. A write puts its file on the unsynced list and sets a deadline; the
 * maintenance thread, a zip or the destructor then takes the list and syncs it. mutex_ guards this
 * shared state, while folderMutex_ keeps a clean-up and a zip apart. Where both are needed,
 * folderMutex_ is taken first. The dependency callbacks run on the callers' threads and on the
 * maintenance thread, so they must bear concurrent calls.
 */
#include "core/play_log/play_log_collector.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/atomic_file.h"
#include "base/logging/log.h"
#include "core/files/hb_file_management_helper.h"
#include "core/identity/serial_number.h"
#include "core/play_log/model/play_log_file_name.h"
#include "core/play_log/model/play_log_folder_entry.h"
#include "core/play_log/play_log_file.h"
#include "core/play_log/play_log_zip.h"
#include "platform/computer_name/computer_name.h"

namespace oblanto {
namespace {

CsvEncodingConfig rowConfig() { return CsvEncodingConfig{}; }

CsvEncodingConfig headerConfig() {
  CsvEncodingConfig config = rowConfig();
  for (const auto heading : playLogColumnHeadings()) config.headers.emplace_back(heading);
  return config;
}

// Built once on first use; initialisation of a local static is thread-safe, so no lock is needed.
const std::string& headerRow() {
  static const std::string header = CsvWriter(headerConfig()).headerRow();
  return header;
}

std::optional<TimePoint> creationDate(const std::filesystem::path& path) {
  struct statx st {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &st) != 0) return std::nullopt;
  // statx can succeed on a file system that records no birth time; only the mask tells whether
  // stx_btime was filled in.
  if ((st.stx_mask & STATX_BTIME) == 0) return std::nullopt;
  return TimePoint{std::chrono::duration_cast<TimePoint::duration>(std::chrono::seconds(st.stx_btime.tv_sec) +
                                                                    std::chrono::nanoseconds(st.stx_btime.tv_nsec))};
}

// The folder's entries by name, hidden ones left out.
std::optional<std::vector<std::filesystem::path>> listFolder(const std::filesystem::path& folder, std::string& error) {
  std::vector<std::filesystem::path> entries;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.empty() && name.front() != '.') entries.push_back(it->path());
  }
  // An error in the middle of the listing also ends the loop, so this check discards a partial
  // list instead of returning it as complete.
  if (ec) {
    error = ec.message();
    return std::nullopt;
  }
  // Directory order is unspecified. Sorting by name gives the later stable sort by date a fixed
  // order for equal dates.
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::unique_ptr<PlayLogCollector::Dependencies> sharedDependencies;
std::mutex sharedMutex;

PlayLogCollector::Dependencies defaultDependencies() {
  PlayLogCollector::Dependencies deps;
  deps.playLogsFolder = [] { return HBFileManagementHelper::playLogsDirectory(); };
  deps.tmpFolder = [] { return HBFileManagementHelper::tmpFilesDirectory(); };
  deps.serialNumber = [] { return getSerialNumber(); };
  deps.playerName = [] { return computerName(); };
  return deps;
}

}  // namespace

PlayLogCollector::PlayLogCollector(Dependencies dependencies)
    : deps_(std::move(dependencies)), rowWriter_(rowConfig()) {
  // Started in the body, when every member the loop uses has been constructed.
  if (deps_.runMaintenance) maintenance_ = std::thread([this] { maintenanceLoop(); });
}

PlayLogCollector::~PlayLogCollector() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that the loop cannot check the flag, miss the notification and then
    // go to sleep.
    stopping_ = true;
  }
  wake_.notify_all();
  if (maintenance_.joinable()) maintenance_.join();
  // Runs after the join, so it picks up whatever the maintenance thread had not yet synced.
  syncToDisk();
}

PlayLogCollector& PlayLogCollector::shared() {
  // The dependencies are copied on the first call, so setting them later has no effect on this
  // instance. Nothing here deletes it, so it stays usable while other statics are destroyed.
  static PlayLogCollector* collector = [] {
    std::lock_guard lock(sharedMutex);
    return new PlayLogCollector(sharedDependencies ? *sharedDependencies : defaultDependencies());
  }();
  return *collector;
}

void PlayLogCollector::setSharedDependencies(Dependencies dependencies) {
  std::lock_guard lock(sharedMutex);
  sharedDependencies = std::make_unique<Dependencies>(std::move(dependencies));
}

TimeZone PlayLogCollector::zone() const { return deps_.timeZone ? *deps_.timeZone : TimeZone::current(); }

PlayLog PlayLogCollector::makePlayLog(const PlayFacts& facts) const {
  // The qualification is needed: inside the class the plain name finds this member and not the
  // free function.
  return oblanto::makePlayLog(facts, PlayLogContext{deps_.serialNumber ? deps_.serialNumber() : std::string(),
                                                    deps_.playerName ? deps_.playerName() : std::string(),
                                                    deps_.clock->now(), zone()});
}

void PlayLogCollector::writePlayLogToFile(const PlayLog& log) {
  const auto folder = deps_.playLogsFolder ? deps_.playLogsFolder() : std::nullopt;
  if (!folder) return;  // no location: the record is dropped
  const std::string serial = deps_.serialNumber ? deps_.serialNumber() : std::string();
  const auto name = playLogFileName(serial, deps_.clock->now(), zone());
  if (!name) {
    LOG_ERROR("Failed to encode play logs: the serial number cannot name a file");
    return;
  }
  const std::filesystem::path path = *folder / *name;

  std::string row;
  row.reserve(512);
  // The row is encoded before the lock is taken, which keeps the locked section short.
  rowWriter_.appendRow(row, log.columns());

  std::lock_guard lock(mutex_);
  // The open file is reused until the path changes, as it does at midnight, or the file is no
  // longer linked in its folder, for example after a clean-up removed it.
  if (!current_ || current_->path() != path || !current_->isStillLinked()) {
    std::error_code ec;
    // Asked before open(), since afterwards a new file could not be told from an old one.
    const bool existed = std::filesystem::exists(path, ec);
    std::string error;
    auto file = PlayLogFile::open(path, error);
    if (!file) {
      LOG_ERROR("Failed to encode play logs: {} ({})", error, path.string());
      return;
    }
    // The previous day's file stays alive through unsynced_ if it still waits for its sync.
    current_ = std::move(file);
    // A new file's directory entry needs its own sync; fsync on the file alone does not guarantee
    // that the name survives a crash.
    if (!existed) unsyncedFolders_.push_back(*folder);
  }
  // A new or emptied file gets its header with the first row, in the same write.
  const std::string bytes = current_->size() == 0 ? headerRow() + row : row;
  if (const std::string error = current_->append(bytes); !error.empty()) {
    LOG_ERROR("Failed to encode play logs: {}", error);
    return;
  }
  if (std::find(unsynced_.begin(), unsynced_.end(), current_) == unsynced_.end()) unsynced_.push_back(current_);
  // Only the first unsynced write sets the time, so steady writing cannot postpone the sync: with
  // a delay of 10 s, writes at 0 s and 4 s are both due at 10 s.
  if (!unsyncedSince_) {
    unsyncedSince_ = std::chrono::steady_clock::now();
    wake_.notify_all();
  }
}

void PlayLogCollector::csvText(const std::filesystem::path& file) {
  writeFileAtomically(file, headerRow());  // a failure is absorbed: the first row starts the file instead
}

void PlayLogCollector::syncToDisk() {
  std::vector<std::shared_ptr<PlayLogFile>> files;
  std::vector<std::filesystem::path> folders;
  {
    std::lock_guard lock(mutex_);
    // Swapping the lists out lets the slow fsync calls run without the mutex. A row written
    // meanwhile queues its file again for the next sync.
    files.swap(unsynced_);
    folders.swap(unsyncedFolders_);
    unsyncedSince_.reset();
  }
  for (const auto& file : files) {
    if (const std::string error = file->sync(); !error.empty()) {
      LOG_ERROR("Failed to sync play logs: {} ({})", error, file->path().string());
    }
  }
  // A folder is queued once per new file, so duplicates are removed to sync it once.
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  for (const auto& folder : folders) syncFolder(folder);
}

void PlayLogCollector::cleanPlayLogsDir() {
  const auto folder = deps_.playLogsFolder ? deps_.playLogsFolder() : std::nullopt;
  if (!folder) return;
  std::lock_guard folderLock(folderMutex_);
  for (;;) {
    std::string error;
    const auto names = listFolder(*folder, error);
    if (!names) {
      LOG_ERROR("Error trying to read contents of directory with property keys: {}", error);
      return;
    }
    // Each round lists the folder afresh and removes one entry: with 37 entries, two rounds remove
    // the two oldest and the third returns here at 35.
    if (names->size() <= kPlayLogFilesKept) return;
    std::vector<PlayLogFolderEntry> entries;
    entries.reserve(names->size());
    for (const auto& path : *names) entries.push_back({path, creationDate(path)});
    sortOldestFirst(entries);
    const auto& oldest = entries.front().path;
    std::error_code ec;
    std::filesystem::remove_all(oldest, ec);
    if (ec) {
      LOG_ERROR("Error trying to remove item: {}, path: {}", ec.message(), oldest.string());
      LOG_WARNING("Could not clean play logs directory");
      // Leaving is necessary, as the next round would choose the same entry and fail again without
      // end.
      return;
    }
    LOG_DEBUG("removing playlog File file://{}", oldest.string());
  }
}

std::filesystem::path PlayLogCollector::zipPlayLogs() {
  const auto logs = deps_.playLogsFolder ? deps_.playLogsFolder() : std::nullopt;
  const auto tmp = deps_.tmpFolder ? deps_.tmpFolder() : std::nullopt;
  if (!logs || !tmp) throw PlayLogError("could not find playLogs or tmp directory");
  const auto archive = *tmp / "playlog.zip";

  std::lock_guard folderLock(folderMutex_);
  // syncToDisk() locks mutex_ itself, so mutex_ must not be held here.
  syncToDisk();
  std::string error;
  const auto names = listFolder(*logs, error);
  if (!names) throw PlayLogError(error);
  // The file being appended to is read only up to its last whole row at this moment.
  std::optional<std::pair<std::filesystem::path, off_t>> live;
  {
    std::lock_guard lock(mutex_);
    if (current_) live.emplace(current_->path(), current_->size());
  }

  PlayLogZip zip(archive);
  for (const auto& path : *names) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) continue;
    const auto modified = std::filesystem::last_write_time(path, ec);
    // Only the file being written gets a limit, the size noted under the lock; rows appended after
    // that moment wait for the next archive.
    const off_t limit = live && live->first == path ? live->second : -1;
    std::string data;
    if (!readFilePrefix(path, limit, data, error)) throw PlayLogError(error + " (" + path.string() + ")");
    // Drops an unfinished last row. The default delimiter CR LF matches rowConfig() and must
    // follow it if that changes.
    data.resize(completeRowsLength(data));
    // `ec` here belongs to last_write_time(); without a readable time the entry is stamped with
    // the current one.
    zip.add(path.filename().string(), data,
            ec ? deps_.clock->now() : std::chrono::time_point_cast<TimePoint::duration>(std::chrono::file_clock::to_sys(modified)));
  }
  // Reached only when every file was read; an exception in the loop leaves before the commit.
  zip.commit();
  return archive;
}

void PlayLogCollector::maintenanceLoop() {
  using Steady = std::chrono::steady_clock;
  auto nextClean = Steady::now();  // the first clean-up runs at once
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const auto now = Steady::now();
    if (now >= nextClean) {
      // The mutex is released during the work so that writers are not held up, and because
      // syncToDisk() below takes it itself. After each job the loop starts over and checks
      // stopping_ again.
      lock.unlock();
      cleanPlayLogsDir();
      lock.lock();
      // Counted from the end of the clean-up, so a slow one does not bring the next one closer.
      nextClean = Steady::now() + deps_.cleanInterval;
      continue;
    }
    if (unsyncedSince_ && now >= *unsyncedSince_ + deps_.syncDelay) {
      lock.unlock();
      syncToDisk();
      lock.lock();
      continue;
    }
    auto until = nextClean;
    if (unsyncedSince_) until = std::min(until, *unsyncedSince_ + deps_.syncDelay);
    // Sleeps until the nearer of the two deadlines. A first unsynced write or the destructor wakes
    // it early, and a spurious wake-up merely recomputes the deadlines.
    wake_.wait_until(lock, until);
  }
}

}  // namespace oblanto
