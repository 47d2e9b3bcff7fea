#pragma once

#include <spdlog/sinks/sink.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/logging/repeated_lines.h"

namespace oblanto {

// Owns the sinks and the background writer behind the log macros. The writer takes the lines
// written over a short while together: waking it for each line cost the writing thread a system
// call and the machine a switch of threads (a large playlist logs a line per file). An error or a
// flush wakes it at once.
//
// A line repeated from the same place more than kFoldingBurst times in a minute is then written
// once a minute, with the count of the times it was held back (when the repeats stop, the writer
// writes that count by itself at the end of the minute). So a flood of bad input, a broken peer
// or a chatty library costs the log a few lines a minute, not the files that came before it; a
// line that recurs every few seconds by design (a retry, an alert) is still written each time at
// first.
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

  // `foldKey` empty: lines are folded when their text repeats. Else lines of the same place and
  // key are folded whatever their text; the one written is the latest.
  void write(int flag, std::string text, const char* file, const char* function, int line,
             std::string_view foldKey = {});
  void flush();
  // Writes the pending lines and ends the writer; the lines written after it are dropped. The
  // shared center stops so at exit.
  void stop();

  // Lines written while no sink was there (the start, before logging is set up) are kept, at
  // most kEarlyLines of them; this hands them to the sinks there now, once. Later lines without a
  // sink are dropped.
  void releaseEarlyLines();
  static constexpr std::size_t kEarlyLines = 2000;

  static constexpr std::chrono::seconds kFoldingPeriod{60};
  static constexpr unsigned kFoldingBurst = 10;
  // Tests move the time of the folding by hand.
  void foldRepeatsWith(const Clock& clock);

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
  // Under queueMutex_: queues the counts of folded lines whose minute ran out.
  void queueFoldedCountsLocked();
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
  const Clock* foldClock_;
  std::unique_ptr<RepeatedLines> repeats_;
  std::unordered_map<std::string, Entry> heldBack_;  // by fold key: the latest line held back

  std::mutex sinksMutex_;
  std::vector<Target> targets_;
  bool keepEarly_ = true;
  std::deque<Entry> early_;
  std::size_t earlyDropped_ = 0;

  const int ownerProcess_;
  std::thread writer_;
};

}  // namespace oblanto
