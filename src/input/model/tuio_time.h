#pragma once

// A TUIO time stamp: whole seconds and microseconds on the host's monotonic clock, measured from
// the start of the TUIO session or read as media time.

#include <cstdint>
#include <functional>

namespace oblanto {

class TuioTime {
 public:
  std::int64_t seconds = 0;
  std::int64_t micro_seconds = 0;
  std::int64_t frame_id = 0;

  TuioTime() = default;
  TuioTime(std::int64_t s, std::int64_t us) : seconds(s), micro_seconds(us) {}

  // The host's monotonic clock.
  static TuioTime getSystemTime();
  // The session starts now (each connect of the client).
  static void initSession();
  static TuioTime getSessionTime();
  // The media clock at millisecond resolution.
  static TuioTime getMediaTime();
  // Media time from a clock reading in seconds.
  static TuioTime fromMediaSeconds(double seconds);

  // One borrow from the seconds when the microseconds come out negative; frame 0.
  TuioTime subtract(const TuioTime& other) const;
  std::int64_t getTotalMilliseconds() const { return seconds * 1000 + micro_seconds / 1000; }

  // Tests set the clock (nanoseconds of a monotonic clock); an empty function restores the host's.
  static void setClockForTesting(std::function<std::int64_t()> nanoseconds);

  static std::int64_t start_seconds;
  static std::int64_t start_micro_seconds;
};

}  // namespace oblanto
