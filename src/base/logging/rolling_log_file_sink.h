#pragma once

#include <spdlog/sinks/base_sink.h>

#include <cstdio>
#include <filesystem>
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
class RollingLogFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  RollingLogFileSink(std::filesystem::path folder, std::string prefix, const Clock& clock,
                     RollingPolicy policy = {});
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

  std::filesystem::path folder_;
  std::string prefix_;
  const Clock& clock_;
  RollingPolicy policy_;
  std::FILE* file_ = nullptr;
  std::filesystem::path path_;
  TimePoint created_{};
  std::uintmax_t size_ = 0;
};

}  // namespace oblanto
