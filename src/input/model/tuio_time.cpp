/*
 * Reads one nanosecond clock, the host's or a test's, and splits it into seconds and microseconds.
 * Session time is that reading less the start stored by initSession(); media time ignores the
 * session start.
 */
#include "input/model/tuio_time.h"

#include <chrono>
#include <cmath>

namespace oblanto {
namespace {

// A static inside the function exists from its first use, whatever the order in which other
// statics are initialised.
std::function<std::int64_t()>& clockOverride() {
  static std::function<std::int64_t()> clock;
  return clock;
}

std::int64_t monotonicNanoseconds() {
  if (auto& clock = clockOverride()) return clock();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::int64_t TuioTime::start_seconds = 0;
std::int64_t TuioTime::start_micro_seconds = 0;

void TuioTime::setClockForTesting(std::function<std::int64_t()> nanoseconds) {
  clockOverride() = std::move(nanoseconds);
}

TuioTime TuioTime::getSystemTime() {
  const std::int64_t ns = monotonicNanoseconds();
  // 2,345,678,901 ns become 2 s and 345,678 us.
  return TuioTime(ns / 1'000'000'000, (ns / 1000) % 1'000'000);
}

void TuioTime::initSession() {
  const TuioTime now = getSystemTime();
  start_seconds = now.seconds;
  start_micro_seconds = now.micro_seconds;
}

TuioTime TuioTime::getSessionTime() { return getSystemTime().subtract(TuioTime(start_seconds, start_micro_seconds)); }

TuioTime TuioTime::fromMediaSeconds(double seconds) {
  // Cuts off below the millisecond: 1.2345 s becomes 1 s and 234,000 us.
  const auto ms = static_cast<std::int64_t>(std::trunc(seconds * 1000.0));
  return TuioTime(ms / 1000, (ms % 1000) * 1000);
}

TuioTime TuioTime::getMediaTime() { return fromMediaSeconds(static_cast<double>(monotonicNanoseconds()) / 1e9); }

TuioTime TuioTime::subtract(const TuioTime& other) const {
  TuioTime out(seconds - other.seconds, micro_seconds - other.micro_seconds);
  // 5 s 200,000 us less 3 s 700,000 us is first 2 s and -500,000 us, then 1 s 500,000 us.
  if (out.micro_seconds < 0) {
    out.seconds -= 1;
    out.micro_seconds += 1'000'000;
  }
  return out;
}

}  // namespace oblanto
