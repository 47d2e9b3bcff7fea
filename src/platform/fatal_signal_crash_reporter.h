#pragma once

// The player's own crash reporter, as this system has no crash-reporting service: a fatal signal
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) writes a report into a folder of the player's state
// (the version, the user id, the custom value "serial", the signal, the time and a backtrace),
// and then the process dies of the signal as it would have without the reporter (the default
// action, a core dump included). The next start warns of each new report in the local log and
// hands it to the cloud log once; the newest kMaxReports reports are kept.
//
// The handler calls async-signal-safe functions only: the folder is opened, the report's head
// formatted and backtrace() loaded when collection is switched on. A report is written under a
// temporary name and renamed into place, so a report is whole or absent; a temporary left by a
// handler that did not finish is removed at the next start.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/crash_reporter.h"

namespace oblanto {

class FatalSignalCrashReporter final : public CrashReporter {
 public:
  static constexpr std::size_t kMaxReports = 10;
  // The signals a report is written for.
  static const std::vector<int>& fatalSignals();

  // Reports go to `folder`, made when collection is switched on.
  FatalSignalCrashReporter(std::filesystem::path folder, std::string version);
  // Leaves the handlers installed: a crash in the teardown after the player's objects went is
  // still reported.
  ~FatalSignalCrashReporter() override = default;
  FatalSignalCrashReporter(const FatalSignalCrashReporter&) = delete;
  FatalSignalCrashReporter& operator=(const FatalSignalCrashReporter&) = delete;

  void setAnalyticsCollectionEnabled(bool enabled) override { analytics_ = enabled; }
  void setUserId(const std::string& userId) override;
  void setCustomValue(const std::string& key, const std::string& value) override;
  // On: installs the handlers of the fatal signals for the whole process (one reporter a process).
  void setCrashCollectionEnabled(bool enabled) override;
  // Logs the configuration, then warns of each report written since the last start that is among
  // the newest kMaxReports, hands it to the cloud log, marks it as handed over and removes the
  // oldest beyond kMaxReports (older waiting ones in one line of their number). A report that
  // cannot be read is left waiting for the next start; one larger than any the handler writes
  // goes out as a line saying so.
  void startReporting() override;

  const std::filesystem::path& folder() const { return folder_; }
  // The reports in the folder, oldest first.
  std::vector<std::filesystem::path> reports() const;

 private:
  void formatHead();

  std::filesystem::path folder_;
  std::string version_;
  std::string userId_;
  std::map<std::string, std::string> customValues_;
  bool analytics_ = false;
  bool collecting_ = false;
  std::optional<std::string> installError_;
};

}  // namespace oblanto
