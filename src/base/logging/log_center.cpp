#include "base/logging/log_center.h"

#include <spdlog/details/log_msg.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "base/logging/log.h"
#include "base/logging/log_formatters.h"
#include "base/logging/rolling_log_file_sink.h"
#include "base/model/log_line_format.h"
#include "base/model/time_zone.h"

namespace oblanto {
namespace {

// How long the writer gathers lines once one is queued.
constexpr auto kGathering = std::chrono::milliseconds(10);

// Makes the static objects that writing a line uses, the date library's zone database first: made
// before the exit handler is registered, they are destroyed after it has run.
void makeWhatLinesUse() {
  LogRecord record;
  record.text = "-";
  (void)formatFileLine(record);
  (void)formatConsoleLine(record);
  (void)RollingLogFileSink::fileNameFor("-", record.timestamp);
  (void)TimeZone::utc();
}

const Clock& foldingClock() {
  // Never destroyed, like the center.
  static const auto* clock = new SystemClock();
  return *clock;
}

// Where a line comes from and what it says (or the caller's key): lines alike in both are one
// line for the folding.
std::string foldKeyOf(int flag, const char* file, int line, std::string_view text) {
  std::string key;
  key.reserve(text.size() + 40);
  key += file != nullptr ? file : "";
  key += ':';
  key += std::to_string(line);
  key += ':';
  key += std::to_string(flag);
  key += '\0';
  key += text;
  return key;
}

}  // namespace

LogCenter& LogCenter::shared() {
  // Never destroyed: code may log from static destructors. At exit the pending lines are written
  // and the writer is stopped, before the static objects it formats lines with are destroyed.
  static LogCenter* center = [] {
    makeWhatLinesUse();
    auto* c = new LogCenter();
    std::atexit([] { LogCenter::shared().stop(); });
    return c;
  }();
  return *center;
}

LogCenter::LogCenter()
    : foldClock_(&foldingClock()),
      repeats_(std::make_unique<RepeatedLines>(kFoldingPeriod, foldingClock(), kFoldingBurst)),
      ownerProcess_(::getpid()),
      writer_([this] { run(); }) {}

void LogCenter::foldRepeatsWith(const Clock& clock) {
  std::lock_guard lock(queueMutex_);
  foldClock_ = &clock;
  repeats_ = std::make_unique<RepeatedLines>(kFoldingPeriod, clock, kFoldingBurst);
  heldBack_.clear();
}

void LogCenter::queueFoldedCountsLocked() {
  if (heldBack_.empty()) return;
  for (auto& [key, held] : repeats_->takeExpired()) {
    auto it = heldBack_.find(key);
    if (it == heldBack_.end()) continue;
    Entry entry = std::move(it->second);
    heldBack_.erase(it);
    entry.text = RepeatedLines::withCount(entry.text, held);
    entry.time = std::chrono::system_clock::now();
    entry.sequence = nextSequence_++;
    queue_.push_back(std::move(entry));
  }
}

LogCenter::~LogCenter() { stop(); }

void LogCenter::stop() {
  {
    // The lines written so far are the last: a thread that goes on logging while the writer
    // catches up would keep it from ever catching up.
    std::lock_guard lock(queueMutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  queueChanged_.notify_all();
  // The writer writes what is queued and ends. A child forked from this process has no writer to
  // join, and the writer cannot join itself.
  if (writer_.joinable() && ::getpid() == ownerProcess_ && writer_.get_id() != std::this_thread::get_id())
    writer_.join();
  std::lock_guard sinks(sinksMutex_);
  for (auto& target : targets_) target.sink->flush();
}

void LogCenter::addSink(std::shared_ptr<spdlog::sinks::sink> sink, int mask) {
  std::lock_guard lock(sinksMutex_);
  targets_.push_back({std::move(sink), mask});
}

void LogCenter::removeSink(const std::shared_ptr<spdlog::sinks::sink>& sink) {
  std::lock_guard lock(sinksMutex_);
  std::erase_if(targets_, [&](const Target& t) { return t.sink == sink; });
}

void LogCenter::removeAllSinks() {
  flush();
  std::lock_guard lock(sinksMutex_);
  targets_.clear();
}

void LogCenter::write(int flag, std::string text, const char* file, const char* function, int line,
                      std::string_view foldKey) {
  std::unique_lock lock(queueMutex_);
  // After the stop at exit a line could be formatted with objects already destroyed.
  if (stopping_) return;
  std::string key = foldKeyOf(flag, file, line, foldKey.empty() ? std::string_view(text) : foldKey);
  const std::optional<std::uint64_t> held = repeats_->admit(key);
  if (!held) {
    heldBack_.insert_or_assign(std::move(key), Entry{flag, std::move(text), file, function, line, {}, 0});
    return;
  }
  if (*held > 0) {
    heldBack_.erase(key);
    text = RepeatedLines::withCount(text, *held);
  }
  const std::uint64_t sequence = nextSequence_++;
  queue_.push_back({flag, std::move(text), file, function, line, std::chrono::system_clock::now(), sequence});
  if (flag == 1) {
    urgent_ = true;
    queueChanged_.notify_one();
    written_.wait(lock, [&] { return writtenSequence_ >= sequence; });
  } else if (writerIdle_) {
    writerIdle_ = false;  // woken once: the lines that follow wait for it to take them
    queueChanged_.notify_one();
  }
}

void LogCenter::flush() {
  std::unique_lock lock(queueMutex_);
  queueFoldedCountsLocked();
  const std::uint64_t last = nextSequence_ - 1;
  if (writtenSequence_ < last) {
    urgent_ = true;
    queueChanged_.notify_one();
  }
  written_.wait(lock, [&] { return writtenSequence_ >= last || stopping_; });
  lock.unlock();
  std::lock_guard sinks(sinksMutex_);
  for (auto& target : targets_) target.sink->flush();
}

void LogCenter::deliver(const Entry& entry, bool flushAfter) {
  std::lock_guard lock(sinksMutex_);
  if (targets_.empty()) {
    if (!keepEarly_) return;
    if (early_.size() >= kEarlyLines) {
      early_.pop_front();
      ++earlyDropped_;
    }
    early_.push_back(entry);
    return;
  }
  deliverLocked(entry, flushAfter);
}

void LogCenter::releaseEarlyLines() {
  flush();
  std::lock_guard lock(sinksMutex_);
  if (!keepEarly_) return;
  keepEarly_ = false;
  if (earlyDropped_ > 0) {
    const Entry& first = early_.front();
    deliverLocked({2, std::to_string(earlyDropped_) + " earlier lines of the start were not kept", __FILE__, __func__,
                   __LINE__, first.time, 0},
                  false);
  }
  for (const Entry& entry : early_) deliverLocked(entry, false);
  for (auto& target : targets_) target.sink->flush();
  early_.clear();
  early_.shrink_to_fit();
}

void LogCenter::deliverLocked(const Entry& entry, bool flushAfter) {
  spdlog::details::log_msg msg(entry.time, spdlog::source_loc{entry.file, entry.line, entry.function}, "",
                               toSpdlogLevel(entry.flag), spdlog::string_view_t(entry.text.data(), entry.text.size()));
  for (auto& target : targets_) {
    const int flag = entry.flag;
    const bool single = flag == 1 || flag == 2 || flag == 4 || flag == 8 || flag == 16;
    const int bit = single ? flag : 16;
    if ((target.mask & bit) == 0) continue;
    try {
      target.sink->log(msg);
      if (flushAfter) target.sink->flush();
    } catch (const std::exception&) {
      // A failing sink must not take the writer down.
    }
  }
}

void LogCenter::run() {
  std::unique_lock lock(queueMutex_);
  for (;;) {
    writerIdle_ = true;
    while (!stopping_ && queue_.empty()) {
      // Folded lines whose minute runs out while nothing else is logged still get their count.
      const std::optional<TimePoint> due = heldBack_.empty() ? std::nullopt : repeats_->nextExpiry();
      if (!due) {
        queueChanged_.wait(lock);
        continue;
      }
      const auto left = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(*due - foldClock_->now()),
                                   std::chrono::milliseconds(1000), std::chrono::milliseconds(kFoldingPeriod));
      queueChanged_.wait_for(lock, left);
      queueFoldedCountsLocked();
    }
    writerIdle_ = false;
    if (queue_.empty() && stopping_) return;
    queueChanged_.wait_for(lock, kGathering, [&] { return urgent_ || stopping_; });
    urgent_ = false;
    std::deque<Entry> lines;
    lines.swap(queue_);
    lock.unlock();
    for (const Entry& entry : lines) deliver(entry, entry.flag == 1);
    lock.lock();
    writtenSequence_ = lines.back().sequence;
    written_.notify_all();
  }
}

namespace log {

void write(int flag, std::string text, const char* file, const char* function, int line) {
  LogCenter::shared().write(flag, std::move(text), file, function, line);
}

void writeFolded(int flag, std::string_view foldKey, std::string text, const char* file, const char* function,
                 int line) {
  LogCenter::shared().write(flag, std::move(text), file, function, line, foldKey);
}

void flush() { LogCenter::shared().flush(); }

}  // namespace log
}  // namespace oblanto
