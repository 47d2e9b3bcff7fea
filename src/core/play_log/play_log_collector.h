#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/model/clock.h"
#include "base/model/time_zone.h"
#include "core/play_log/model/csv_writer.h"
#include "core/play_log/model/play_facts.h"
#include "core/play_log/model/play_log.h"

namespace oblanto {

class PlayLogFile;

// An error of zipPlayLogs(); what() is the text the upload task reports.
class PlayLogError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes the proof-of-play records: one CSV file a day, "<serial>-yyyy-MM-dd_playLog.csv" in the
// "playLogs" folder, one row per play, and packs the folder into "playlog.zip" for upload.
//
// How a play is recorded (the views that end a play do this on the main thread):
//
//   auto& collector = PlayLogCollector::shared();
//   PlayFacts facts;                      // plain values from the slide or component
//   facts.start = slide.startTime;        //   the play's start
//   facts.composition = PlayLogNode{filterScheduleText(name), id};   // ... and its ancestors
//   facts.trigger = startState.trigger.description();
//   facts.scheduler = "active";           //   the play-log text of the scheduler state
//   collector.writePlayLogToFile(collector.makePlayLog(facts));
//
// Durability: writePlayLogToFile() returns after the row is in the file (one write() of the
// whole row), so a process killed at any later moment keeps it; fsync runs on the collector's
// own thread within `syncDelay` of a write, and before zipping. A row cut off by a crash is cut
// away before the next row is appended, so every row in a file is whole.
//
// Threads: writePlayLogToFile() and makePlayLog() from any thread (in practice the main thread);
// zipPlayLogs() from a worker (it syncs and reads the files); the clean-up runs on the
// collector's own thread at creation and every `cleanInterval`, whichever thread created it.
class PlayLogCollector {
 public:
  struct Dependencies {
    // The folders "playLogs" and "tmpFiles" of the application-support folder, created when
    // missing; nullopt when they cannot be had.
    std::function<std::optional<std::filesystem::path>()> playLogsFolder;
    std::function<std::optional<std::filesystem::path>()> tmpFolder;
    std::function<std::string()> serialNumber;  // read at every write
    std::function<std::string()> playerName;    // the machine's computer name, "" without one
    const Clock* clock = &SystemClock::shared();
    std::optional<TimeZone> timeZone;  // nullopt: the system's zone, read at every use
    std::chrono::milliseconds syncDelay = std::chrono::seconds(10);
    std::chrono::milliseconds cleanInterval = std::chrono::hours(24);
    bool runMaintenance = true;  // false: no own thread; tests call cleanPlayLogsDir()/syncToDisk()
  };

  explicit PlayLogCollector(Dependencies dependencies);
  ~PlayLogCollector();  // syncs what was written
  PlayLogCollector(const PlayLogCollector&) = delete;
  PlayLogCollector& operator=(const PlayLogCollector&) = delete;

  // The one collector of the player. setSharedDependencies() before the first use decides its
  // folders and identity; without it the defaults of player_paths are used.
  static PlayLogCollector& shared();
  static void setSharedDependencies(Dependencies dependencies);

  // The writer settings: UTF-8, ";", CR LF, absent values empty, no header row.
  const CsvEncodingConfig& csvEncodingConfig() const { return rowWriter_.config(); }

  // The record of a finished play: the facts plus serial, player name, the start's local date
  // and time, and the duration from the start to now.
  PlayLog makePlayLog(const PlayFacts& facts) const;

  // Appends the record's row to today's file (by the date at the moment of writing), first
  // creating the file with its header row. Without a folder or a usable serial the record is
  // dropped; a failed write logs "Failed to encode play logs: " and the reason.
  void writePlayLogToFile(const PlayLog& log);

  // Writes a new file at `file` holding only the header row, replacing any file there
  // (temporary file, fsync, rename). Failures are ignored.
  static void csvText(const std::filesystem::path& file);

  // Packs every entry of "playLogs" (hidden ones left out) into "playlog.zip" in "tmpFiles",
  // deflate at the default level, replacing an older archive; returns the archive's location.
  // Only whole rows are packed, also of a file that is being appended to. Throws PlayLogError.
  std::filesystem::path zipPlayLogs();

  // Removes the oldest files (by creation date) until the newest 35 remain.
  void cleanPlayLogsDir();

  // fsync of every file written since the last sync. Not for the main thread.
  void syncToDisk();

 private:
  TimeZone zone() const;
  void maintenanceLoop();

  Dependencies deps_;
  CsvWriter rowWriter_;

  std::mutex mutex_;  // guards the fields below; held only briefly, never across disk waits
  std::shared_ptr<PlayLogFile> current_;
  std::vector<std::shared_ptr<PlayLogFile>> unsynced_;
  std::vector<std::filesystem::path> unsyncedFolders_;
  std::optional<std::chrono::steady_clock::time_point> unsyncedSince_;
  bool stopping_ = false;
  std::condition_variable wake_;

  std::mutex folderMutex_;  // one clean-up or zip at a time
  std::thread maintenance_;
};

}  // namespace oblanto
