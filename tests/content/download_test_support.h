/*
 * Stands in for the interfaces through which the downloader reports and delays work, so a test can
 * watch and steer it. Calls are stored under a mutex and announced through a condition variable,
 * while the test blocks in a wait method until its condition holds or the time limit passes.
 * Getters return copies taken under the lock, so a test can walk through them while further calls
 * arrive.
 */
#pragma once

// Shared pieces of the downloader tests: a recording status sink, delays that wait for the
// test, and a filled object store.

#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>

#include "content/s3_downloader.h"

namespace oblanto::testing {

struct Report {
  std::string message;
  std::int64_t taskdone;
  DownloadProgress progress;
};

class RecordingSink final : public DownloadStatusSink {
 public:
  // Runs on the reporting thread before the report is stored and outside the lock, so it may call
  // reports() but does not find the current report there yet. Set it before reports can arrive,
  // because it is read without the lock.
  std::function<void(const Report&)> onReport;

  void reportTaskStatus(const ContentDownloadTask& task, const std::string& message, std::int64_t taskdone) override {
    Report report{message, taskdone, task.progress};
    if (onReport) onReport(report);
    std::lock_guard lock(mutex_);
    reports_.push_back(std::move(report));
    changed_.notify_all();
  }
  void removeDownloader(const std::string& taskid) override {
    std::lock_guard lock(mutex_);
    removed_.push_back(taskid);
    changed_.notify_all();
  }
  // Waits (bounded) for the n-th report with taskdone != 0 or a retry message.
  bool waitFor(const std::function<bool(const std::vector<Report>&)>& done, int timeoutMs = 60'000) {
    // The condition runs with mutex_ held, so it may look only at the vector it is given; calling
    // reports() from it would lock the same mutex twice.
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done(reports_); });
  }
  bool waitForFinal(int timeoutMs = 60'000) {
    // Only the newest report counts, so a finished task that is followed by an open one makes this
    // wait again.
    return waitFor([](const auto& r) { return !r.empty() && r.back().taskdone != kTaskOpen; }, timeoutMs);
  }
  bool waitForMessages(std::size_t count, const std::string& start, int timeoutMs = 60'000) {
    return waitFor(
        [&](const auto& r) {
          std::size_t n = 0;
          // Searching backwards from position 0 can match only at the very start, so this counts
          // messages by prefix.
          for (const auto& x : r) n += x.message.rfind(start, 0) == 0;
          return n >= count;
        },
        timeoutMs);
  }
  std::vector<Report> reports() {
    std::lock_guard lock(mutex_);
    return reports_;
  }
  std::vector<std::string> messages() {
    std::vector<std::string> out;
    for (const auto& r : reports()) out.push_back(r.message);
    return out;
  }
  bool waitForRemovals(std::size_t count, int timeoutMs = 30'000) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return removed_.size() >= count; });
  }
  std::size_t removedCount() {
    std::lock_guard lock(mutex_);
    return removed_.size();
  }
  std::vector<std::string> removed() {
    std::lock_guard lock(mutex_);
    return removed_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Report> reports_;
  std::vector<std::string> removed_;
};

// Keeps every delayed job until the test runs it; records the delays asked for.
class ManualDelays final : public DelayRunner {
 public:
  void after(std::chrono::milliseconds delay, std::function<void()> job) override {
    std::lock_guard lock(mutex_);
    delays_.push_back(delay);
    jobs_.push_back(std::move(job));
    changed_.notify_all();
  }
  bool waitForJob(int timeoutMs = 60'000) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !jobs_.empty(); });
  }
  bool runNext() {
    std::function<void()> job;
    {
      std::lock_guard lock(mutex_);
      if (jobs_.empty()) return false;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // The job runs after the lock is released, because it may call after() again, which takes the
    // same mutex.
    job();
    return true;
  }
  std::vector<std::chrono::milliseconds> delays() {
    std::lock_guard lock(mutex_);
    // Entries stay after their jobs have run, so this is the whole history of requested delays,
    // not the pending ones.
    return delays_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::chrono::milliseconds> delays_;
};

class CountingReloader final : public ContentReloader {
 public:
  std::atomic<int> reloads{0};
  void reloadContent() override { ++reloads; }
};

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace oblanto::testing
