/*
 * Writes timing events as lines of text, one event each, to a file named by an environment
 * variable. Callers format a line and append it to a buffer under the mutex; a single writer
 * thread swaps the buffer out and does the file work without the lock, so threads that log don't
 * wait for the disk. The counters appended_ and done_ let flush wait for lines already handed in.
 * Causes noted by noteCause wait in a map until slide picks them up by sync id.
 */
#include "groups/frame_log.h"

#include <time.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace oblanto {

namespace {

std::int64_t clockNs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// One word of a line.
std::string word(std::string_view text) {
  // Lines are split at spaces, so an empty word becomes "-" to keep the columns in place, and "a
  // b" becomes "a%20b".
  if (text.empty()) return "-";
  std::string out;
  for (char c : text) {
    if (c == ' ') out += "%20";
    else if (c == '\n' || c == '\r' || c == '\t') out += "%0A";
    else out += c;
  }
  return out;
}

constexpr std::size_t kFlushBytes = 64 * 1024;
constexpr std::chrono::milliseconds kFlushInterval{200};
constexpr std::int64_t kCauseLifetimeNs = 5'000'000'000;

}  // namespace

FrameLog* FrameLog::instance() {
  // The environment is read once, at the first call. Without a path, or if the file cannot be
  // opened, the result stays null for the whole run.
  static std::unique_ptr<FrameLog> log = []() -> std::unique_ptr<FrameLog> {
    const char* path = std::getenv("OBLANTO_FRAME_LOG");
    if (path == nullptr || *path == '\0') return nullptr;
    std::FILE* file = std::fopen(path, "ae");
    if (file == nullptr) return nullptr;
    return std::make_unique<FrameLog>(file);
  }();
  return log.get();
}

std::int64_t FrameLog::monotonicNs() { return clockNs(CLOCK_MONOTONIC); }
std::int64_t FrameLog::realtimeNs() { return clockNs(CLOCK_REALTIME); }

// The thread may enter writeLoop at once, so every member it uses must be initialised before
// writer_.
FrameLog::FrameLog(std::FILE* file) : file_(file), writer_([this] { writeLoop(); }) {}

FrameLog::~FrameLog() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_one();
  // The join must come before fclose, as the thread still writes out what is pending.
  writer_.join();
  std::fclose(file_);
}

void FrameLog::append(std::string line) {
  line += '\n';
  bool full = false;
  {
    std::lock_guard lock(mutex_);
    pending_ += line;
    ++appended_;
    full = pending_.size() >= kFlushBytes;
  }
  if (full) wake_.notify_one();
}

void FrameLog::writeLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait_for(lock, kFlushInterval, [this] { return ending_ || pending_.size() >= kFlushBytes; });
    std::string chunk;
    chunk.swap(pending_);
    // Read under the same lock as the swap, so it counts exactly the lines taken so far, this
    // chunk included.
    const std::uint64_t upTo = appended_;
    const bool end = ending_;
    lock.unlock();
    if (!chunk.empty()) {
      std::fwrite(chunk.data(), 1, chunk.size(), file_);
      std::fflush(file_);
    }
    lock.lock();
    done_ = upTo;
    written_.notify_all();
    // Lines that arrived during the last write are still pending here and get another round before
    // the thread ends.
    if (end && pending_.empty()) return;
  }
}

void FrameLog::flush() {
  std::unique_lock lock(mutex_);
  // Lines appended after this point are not waited for, so steady logging elsewhere cannot hold
  // the caller up for ever.
  const std::uint64_t target = appended_;
  wake_.notify_one();
  written_.wait(lock, [&] { return done_ >= target; });
}

void FrameLog::frame(std::int64_t mono) {
  std::string line = "frame " + std::to_string(mono);
  // The exchange takes the video value and leaves -1 for none, so one drawn video frame is
  // reported with one frame line at most.
  if (const std::int64_t video = videoDrawn_.exchange(-1); video >= 0)
    line += "\nvideo " + std::to_string(mono) + " " + std::to_string(video);
  append(std::move(line));
}

void FrameLog::changed(std::int64_t mono, std::int64_t real, std::string_view syncId) {
  append("change " + std::to_string(mono) + " " + std::to_string(real) + " " + word(syncId));
}

void FrameLog::slide(std::int64_t mono, std::int64_t real, std::string_view syncId) {
  std::string cause = "-";
  {
    std::lock_guard lock(mutex_);
    if (auto it = causes_.find(syncId); it != causes_.end()) {
      // One cancelled meanwhile (sync switched off) made no later change of this slide.
      if (mono - it->second.second < kCauseLifetimeNs) cause = it->second.first;
      causes_.erase(it);
    }
  }
  append("slide " + std::to_string(mono) + " " + std::to_string(real) + " " + word(syncId) + " " + cause);
}

void FrameLog::noteCause(std::string_view syncId, std::string_view uuid) {
  if (syncId.empty()) return;
  std::lock_guard lock(mutex_);
  // A newer cause for the same sync id replaces the older one and restarts its lifetime.
  causes_.insert_or_assign(std::string(syncId), std::make_pair(word(uuid), monotonicNs()));
}

void FrameLog::sent(std::string_view action, std::string_view syncId, std::string_view uuid) {
  append("send " + std::to_string(monotonicNs()) + " " + std::to_string(realtimeNs()) + " " + word(action) + " " +
         word(syncId) + " " + word(uuid));
}

void FrameLog::received(std::string_view action, std::string_view syncId, std::string_view uuid) {
  append("recv " + std::to_string(monotonicNs()) + " " + std::to_string(realtimeNs()) + " " + word(action) + " " +
         word(syncId) + " " + word(uuid));
}

}  // namespace oblanto
