#pragma once

#include <spdlog/sinks/base_sink.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/model/clock.h"

namespace oblanto {

struct RollingPolicy {
  std::uintmax_t maximumFileSize = 10'485'760;
  std::chrono::seconds rollingFrequency{86400};
  std::size_t maximumNumberOfFiles = 7;
};

// Log files named "<prefix> yyyy-MM-dd--HH-mm-ss-SSS.log" (creation time in UTC). A new file is
// begun once the current one holds the maximum size or is one rolling period old; the oldest
// files are deleted so that at most the maximum number remain. The newest file is reused at
// start when it is still within both limits.
//
// A line the file cannot take (a full disk, a folder gone read-only) goes to the fallback, the
// journal by default, with a line first that says why; once the file takes lines again it says
// so in the file. The file holds whole lines only: a line cut where the disk filled is taken off
// again (or, where it cannot be, ended before the next line) and goes whole to the fallback.
class RollingLogFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  // A line that did not reach the file, with its level.
  using Fallback = std::function<void(spdlog::level::level_enum, std::string_view)>;
  RollingLogFileSink(std::filesystem::path folder, std::string prefix, const Clock& clock, RollingPolicy policy = {},
                     Fallback fallback = {});

  // The line to the journal (its socket), or to standard error when there is no journal.
  static void writeToJournal(spdlog::level::level_enum level, std::string_view line);
  ~RollingLogFileSink() override;

  std::filesystem::path currentFile();
  // Log files of this sink in the folder, oldest first.
  std::vector<std::filesystem::path> logFiles() const;

  // "<prefix> 2026-12-16--16-06-38-123.log"
  static std::string fileNameFor(const std::string& prefix, TimePoint created);

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override;

 private:
  bool needsNewFile() const;
  void openNewFile();
  bool reuseNewestFile();
  void deleteOldFiles();
  void closeFile();
  // False when the line did not reach the file, errno telling why.
  bool writeToFile(std::string_view line);
  void fileFailed(int error, spdlog::level::level_enum level, std::string_view line);

  std::filesystem::path folder_;
  std::string prefix_;
  const Clock& clock_;
  RollingPolicy policy_;
  int file_ = -1;
  std::filesystem::path path_;
  TimePoint created_{};
  std::uintmax_t size_ = 0;
  Fallback fallback_;
  std::string failure_;  // why lines go to the fallback; empty while the file takes them
  std::uint64_t missed_ = 0;
  bool cutLine_ = false;  // the file ends in part of a line
};

}  // namespace oblanto
