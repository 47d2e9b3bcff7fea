#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "content/aws_temp_credential_provider.h"
#include "content/download_hooks.h"
#include "content/model/download_list.h"
#include "content/model/download_progress.h"
#include "content/s3_client.h"
#include "content/serial_tasks.h"
#include "tasks/model/task_records.h"

namespace oblanto {

// A failed step of a download cycle: the text the report shows and whether the cycle may be
// tried again.
struct DownloadError {
  std::string error;
  bool retry = true;
};

// Brings one content group from the object store into the player's live folder: download
// cycles on the process-wide chain, with retries after 5 s, 10 s, ... (eleven in all).
class S3Downloader : public std::enable_shared_from_this<S3Downloader> {
 public:
  struct Environment {
    ManagementRequestContext management;
    std::optional<std::string> s3Endpoint;  // local configuration only
    std::chrono::milliseconds s3IdleTimeout{60'000};
    std::function<std::optional<std::filesystem::path>()> syncFolder;  // "sync" of the application support
    std::function<std::optional<std::filesystem::path>()> liveFolder;  // "live" of the application support
    std::function<std::int64_t(const std::filesystem::path& liveFolder)> freeDiskSpace;
    std::shared_ptr<DownloadStatusSink> sink;
    // Shared: a download cycle on the chain may outlive whoever started it.
    std::shared_ptr<ContentReloader> reloader;
    std::shared_ptr<DownloadProgressDisplay> display;
    DelayRunner* delays = nullptr;  // default: DelayRunner::shared()
    SerialTasks* chain = nullptr;   // default: SerialTasks::contentDownloads()
    const Clock* clock = &SystemClock::shared();
    // Transfers that show no sign of life this long are cancelled (a safety net behind the
    // client's own time-out and the task handler's watchdog).
    std::chrono::milliseconds transferStallLimit{240'000};
    // Seams for tests; by default the signed requests to the management server.
    std::function<std::variant<GroupLocation, std::string>(const std::string& taskid)> connect;
    std::function<std::variant<std::shared_ptr<S3CredentialsProvider>, std::string>(const std::string& taskid)>
        credentials;
  };

  static std::variant<std::shared_ptr<S3Downloader>, std::string> create(const ContentDownloadTask& task,
                                                                         Environment environment);
  ~S3Downloader();

  // One cycle after the retry delay; returns at once.
  void startDownload();
  // One cycle; every failure ends in a report.
  void download();
  // Completes every running transfer at once as failed ("stuck download cancelled").
  void cancelDownloads();
  // Records a failure without retry for the running or next cycle, then cancels the transfers.
  void cancelForGood(const std::string& reason);

  static constexpr std::int64_t kFailMax = 10;
  static constexpr std::int64_t kSpaceMargin = 1'073'741'824;
  static constexpr std::size_t kTransferPermits = 5;

  // For tests and diagnostics.
  std::int64_t failCounter() const;
  bool live() const { return live_; }
  const std::string& folder() const { return folder_; }
  const std::string& bucket() const { return bucket_; }
  const std::string& region() const { return region_; }
  const std::filesystem::path& syncURL() const { return syncURL_; }
  const std::filesystem::path& liveURL() const { return liveURL_; }
  std::size_t transfersInFlight() const;
  std::size_t peakTransfersInFlight() const;

 private:
  S3Downloader() = default;

  struct S3Failure {
    S3Error error;
  };
  struct TransferEntry {
    S3Client::TransferId id = 0;
    bool cancelRequested = false;
  };

  void compareTimeStamps(const std::filesystem::path& local);
  void checkLastTimestamp();
  std::vector<S3Object> listObjects();
  DownloadPlan createDownloadList();
  void downloadFiles(const DownloadPlan& plan);
  void downloadFile(const PlannedObject& planned, std::int64_t bytesTotal);
  void onTransferEnded(std::uint64_t localId, const std::filesystem::path& target, const PlannedObject& planned,
                       std::int64_t bytesTotal, const std::optional<S3Error>& error);
  void reportProgress(std::uint64_t localId, std::int64_t received, std::int64_t bytesTotal);
  void recordFailure(const std::string& text, bool retry);
  void waitForTransfers(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done);
  void handleFailure(const DownloadError& error);
  void downloadStatus(const std::string& message, std::optional<double> speed, double eta, std::int64_t percentage,
                      std::int64_t taskdone);

  Environment env_;
  bool live_ = true;
  bool force_ = false;
  std::string bucket_;
  std::string folder_;
  std::string region_;
  std::filesystem::path syncURL_;
  std::filesystem::path liveURL_;
  std::unique_ptr<S3Client> s3_;

  mutable std::mutex mutex_;  // everything below
  std::condition_variable transfersChanged_;
  ContentDownloadTask task_;
  std::int64_t failCounter_ = 0;
  DownloadProgressTracker progress_;
  std::optional<std::string> cachedTimestamp_;
  std::optional<DownloadError> downloadAsyncError_;
  std::map<std::uint64_t, TransferEntry> taskList_;
  std::uint64_t nextLocalId_ = 1;
  std::size_t peakInFlight_ = 0;
  std::chrono::steady_clock::time_point lastActivity_{};
  bool finalReported_ = false;
};

}  // namespace oblanto
