#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace oblanto {

class ContentDownloadTask;

// Where a downloader's status reports go: the task handler (reportTaskStatus, removeDownloader).
class DownloadStatusSink {
 public:
  virtual ~DownloadStatusSink() = default;
  virtual void reportTaskStatus(const ContentDownloadTask& task, const std::string& message,
                                std::int64_t taskdone) = 0;
  virtual void removeDownloader(const std::string& taskid) = 0;
};

// Playback's reload from the live folder; returns when the reload has ended.
class ContentReloader {
 public:
  virtual ~ContentReloader() = default;
  virtual void reloadContent() = 0;
};

// The on-screen download progress (a fraction, 1.0 = 100 %). Called off the main thread: an
// implementation hops to the main thread itself.
class DownloadProgressDisplay {
 public:
  virtual ~DownloadProgressDisplay() = default;
  virtual void setDownloadProgress(double fraction) = 0;
};

// Runs a callable after a delay, off the caller's thread.
class DelayRunner {
 public:
  virtual ~DelayRunner() = default;
  virtual void after(std::chrono::milliseconds delay, std::function<void()> job) = 0;
  // The process-wide runner on a thread of its own.
  static DelayRunner& shared();
};

}  // namespace oblanto
