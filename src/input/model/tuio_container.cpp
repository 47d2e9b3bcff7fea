/*
 * Keeps the position, speed, path and motion state of tracked items. Each update() stores the new
 * values, adds a path point and derives the state from the acceleration; remove() only stamps the
 * time and marks the end, leaving position and path as they were.
 */
#include "input/model/tuio_container.h"

#include <cmath>

namespace oblanto {

TuioPoint::TuioPoint(float xp, float yp) : xpos_(xp), ypos_(yp) {
  currentTime = TuioTime::getSessionTime();
  startTime = TuioTime(currentTime.seconds, currentTime.micro_seconds);
}

TuioPoint::TuioPoint(const TuioTime& ttime, float xp, float yp)
    : currentTime(ttime.seconds, ttime.micro_seconds),
      startTime(ttime.seconds, ttime.micro_seconds),
      xpos_(xp),
      ypos_(yp) {}

void TuioPoint::setXpos(float x) {
  // The observer runs before the value is stored, so reading the position inside it gives the old
  // one.
  if (observer_) observer_();
  xpos_ = x;
}

void TuioPoint::setYpos(float y) {
  if (observer_) observer_();
  ypos_ = y;
}

TuioContainer::TuioContainer(std::int64_t si, float xp, float yp) : TuioPoint(xp, yp), session_id(si) {
  path.emplace_back(currentTime, xpos(), ypos());
}

void TuioContainer::update(float xp, float yp, float xs, float ys, float ma) {
  setXpos(xp);
  setYpos(yp);
  x_speed = xs;
  y_speed = ys;
  // The length of the speed vector: 3 and 4 give 5.
  motion_speed = std::sqrt(xs * xs + ys * ys);
  motion_accel = ma;
  // The caller sets the new time after the update, so the point carries the previous change's.
  path.emplace_back(currentTime, xpos(), ypos());
  // One point is added per update, so dropping one keeps the path within its limit.
  if (path.size() > kMaxPathPoints) path.pop_front();
  state = ma > 0 ? TUIO_ACCELERATING : ma < 0 ? TUIO_DECELERATING : TUIO_STOPPED;
}

void TuioContainer::remove(const TuioTime& ttime) {
  currentTime = TuioTime(ttime.seconds, ttime.micro_seconds);
  state = TUIO_REMOVED;
}

}  // namespace oblanto
