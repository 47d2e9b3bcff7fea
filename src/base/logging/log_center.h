#pragma once

#include <spdlog/sinks/sink.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace oblanto {

// Owns the sinks and the background writer behind the log macros. The writer takes the lines
// written over a short while together: waking it for each line cost the writing thread a system
// call and the machine a switch of threads (a large playlist logs a line per file). An error or a
// flush wakes it at once.
class LogCenter {
 public:
  static LogCenter& shared();

  LogCenter();
  ~LogCenter();
  LogCenter(const LogCenter&) = delete;
  LogCenter& operator=(const LogCenter&) = delete;

  // A sink receives the lines whose flag is in `mask` (kAllLogLevels or kErrorsAndWarnings).
  void addSink(std::shared_ptr<spdlog::sinks::sink> sink, int mask);
  void removeSink(const std::shared_ptr<spdlog::sinks::sink>& sink);
  void removeAllSinks();

  void write(int flag, std::string text, const char* file, const char* function, int line);
  void flush();
  // Writes the pending lines and ends the writer; the lines written after it are dropped. The
  // shared center stops so at exit.
  void stop();

  // Lines written while no sink was there (the start, before logging is set up) are kept, at
  // most kEarlyLines of them; this hands them to the sinks there now, once. Later lines without a
  // sink are dropped.
  void releaseEarlyLines();
  static constexpr std::size_t kEarlyLines = 2000;

 private:
  struct Entry {
    int flag;
    std::string text;
    const char* file;
    const char* function;
    int line;
    std::chrono::system_clock::time_point time;
    std::uint64_t sequence;
  };
  struct Target {
    std::shared_ptr<spdlog::sinks::sink> sink;
    int mask;
  };

  void run();
  void deliver(const Entry& entry, bool flushAfter);
  void deliverLocked(const Entry& entry, bool flushAfter);

  std::mutex queueMutex_;
  std::condition_variable queueChanged_;
  std::condition_variable written_;
  std::deque<Entry> queue_;
  std::uint64_t nextSequence_ = 1;
  std::uint64_t writtenSequence_ = 0;
  bool stopping_ = false;
  bool writerIdle_ = false;  // the writer waits for a first line
  bool urgent_ = false;      // an error or a flush waits for the writer

  std::mutex sinksMutex_;
  std::vector<Target> targets_;
  bool keepEarly_ = true;
  std::deque<Entry> early_;
  std::size_t earlyDropped_ = 0;

  const int ownerProcess_;
  std::thread writer_;
};

}  // namespace oblanto
