#pragma once

// The things a TUIO source tracks: a point, a moving container with its speed, path and motion
// state, and its kinds, the touch cursor, the tagged object and the blob. Positions are the
// normalised 0..1 coordinates as received, never checked or clamped.

#include <cstdint>
#include <deque>
#include <functional>

#include "input/model/tuio_time.h"

namespace oblanto {

inline constexpr std::int64_t TUIO_ADDED = 0;
inline constexpr std::int64_t TUIO_ACCELERATING = 1;
inline constexpr std::int64_t TUIO_DECELERATING = 2;
inline constexpr std::int64_t TUIO_STOPPED = 3;
inline constexpr std::int64_t TUIO_REMOVED = 4;

class TuioPoint {
 public:
  TuioPoint(float xp, float yp);
  TuioPoint(const TuioTime& ttime, float xp, float yp);
  virtual ~TuioPoint() = default;

  float xpos() const { return xpos_; }
  float ypos() const { return ypos_; }
  // Every assignment is told to the observer, also one that keeps the value.
  void setXpos(float x);
  void setYpos(float y);
  void update(const TuioPoint& other) {
    setXpos(other.xpos_);
    setYpos(other.ypos_);
  }
  void setObserver(std::function<void()> observer) { observer_ = std::move(observer); }

  TuioTime currentTime;
  TuioTime startTime;

 private:
  float xpos_ = 0;
  float ypos_ = 0;
  std::function<void()> observer_;
};

class TuioContainer : public TuioPoint {
 public:
  static constexpr std::size_t kMaxPathPoints = 128;

  TuioContainer(std::int64_t si, float xp, float yp);

  void update(float xp, float yp, float xs, float ys, float ma);
  void remove(const TuioTime& ttime);

  std::int64_t session_id = 0;
  float x_speed = 0;
  float y_speed = 0;
  float motion_speed = 0;
  float motion_accel = 0;
  std::deque<TuioPoint> path;  // oldest first
  std::int64_t state = TUIO_ADDED;
};

class TuioCursor final : public TuioContainer {
 public:
  TuioCursor(std::int64_t si, float xp, float yp) : TuioContainer(si, xp, yp) {}
  std::int64_t cursor_id = -1;
  friend bool operator==(const TuioCursor& a, const TuioCursor& b) { return a.session_id == b.session_id; }
};

class TuioObject final : public TuioContainer {
 public:
  TuioObject(std::int64_t si, std::int64_t sym, float xp, float yp, float a)
      : TuioContainer(si, xp, yp), symbol_id(sym), angle(a) {}
  std::int64_t symbol_id = 0;
  float angle = 0;
  float rotation_speed = 0;
  float rotation_accel = 0;
};

class TuioBlob final {};

}  // namespace oblanto
