/*
 * Drives a touched component from the fingers on it and turns a finger that crossed empty space
 * into a swipe. A gesture holds shared cursors and rereads their positions on each update, moving
 * the component by the difference from lastPosition_. Whatever changes the set of fingers must
 * therefore set that point anew, or the component would jump. Swipes and throws are not run inside
 * the callback but posted through the context, which drops them once it is gone.
 */
#include "input/model/tuio_trackers.h"

#include <algorithm>
#include <cmath>

#include "base/logging/log.h"
#include "base/number_text.h"

namespace oblanto {
namespace {

ScreenPoint midpoint(ScreenPoint a, ScreenPoint b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

}  // namespace

// The task holds only a weak reference to alive_, so a waiting task does not prolong the context's
// life and finds the token expired afterwards. This is what lets tasks capture the context by
// plain reference.
void TouchContext::post(std::function<void()> task, std::chrono::milliseconds delay) {
  tasks_.post(
      [alive = std::weak_ptr<const bool>(alive_), task = std::move(task)] {
        if (!alive.expired()) task();
      },
      delay);
}

void FreeCursor::removeCursor(const TuioCursor& cursor, bool performGesture) {
  // handles() accepts any cursor, so the id decides here whether the release belongs to this
  // finger.
  if (!cursor_ || cursor_->session_id != cursor.session_id) return;
  cursor_.reset();
  if (!performGesture) return;
  const ScreenPoint p = context_.screen(cursor);
  const double dx = p.x - startPosition_.x;
  const double dy = p.y - startPosition_.y;
  TouchControl& control = context_.control;
  // Captures the control and two numbers, not the tracker, which need not exist any more when the
  // task runs.
  context_.post([&control, dx, dy] { control.handleSwipe(dx, dy); });
}

TUIOGesture::TUIOGesture(std::shared_ptr<TouchTarget> element, const std::shared_ptr<TuioCursor>& cursor,
                         TouchContext& context, ScreenPoint position)
    : element_(std::move(element)),
      startPosition_(position),
      lastPosition_(position),
      startTime_(context.now()),
      context_(context) {
  addCursor(cursor);
}

// Placements are fractions of the screen measured to the top left corner, hence the half size
// taken off. On a screen 1920 wide, m.x = 960 and a width of 0.2 give x = 0.5 - 0.1 = 0.4.
void TUIOGesture::centreOn(ScreenPoint m) {
  TouchPlacement p = element_->placement();
  p.x = m.x / context_.geometry.width - p.width * 0.5;
  p.y = m.y / context_.geometry.height - p.height * 0.5;
  element_->setPlacement(p);
}

void TUIOGesture::addCursor(const std::shared_ptr<TuioCursor>& cursor) {
  // Only the second finger recentres the component. Storing the midpoint as lastPosition_ keeps
  // the next update from adding the same jump again.
  if (draggable() && cursors_.size() == 1 && !element_->isWebPage()) {
    const ScreenPoint m = midpoint(context_.screen(*cursors_.front()), context_.screen(*cursor));
    lastPosition_ = m;
    centreOn(m);
  }
  cursors_.push_back(cursor);
}

void TUIOGesture::updateCursor(const TuioCursor&) {
  if (!draggable() || cursors_.empty()) return;
  const double width = context_.geometry.width;
  const double height = context_.geometry.height;
  TouchPlacement place = element_->placement();
  ScreenPoint p = context_.screen(*cursors_[0]);
  if (cursors_.size() >= 2) {
    const ScreenPoint q = context_.screen(*cursors_[1]);
    const ScreenPoint m = midpoint(p, q);
    // Half the distance between the fingers; only its ratio to the previous value is used, so the
    // half cancels out.
    const double d = std::hypot(q.x - m.x, q.y - m.y);
    const double a = std::atan2(q.y - m.y, q.x - m.x);
    // The first update with two fingers has nothing to compare with and just records distance and
    // angle. Fingers on one point give distance 0, which must not become a divisor.
    if (lastDistance_ && *lastDistance_ != 0) {
      float z = place.zoom * static_cast<float>(d / *lastDistance_);
      // The zoomed shorter side stays at or above 0.1 of the screen and the longer one at or below
      // 2.0. A component of 0.5 by 0.4 may zoom from 0.25 to 4.
      const double lower = 0.1 / std::min(place.width, place.height);
      const double upper = 2.0 / std::max(place.width, place.height);
      if (z < lower) z = static_cast<float>(lower);
      if (z > upper) z = static_cast<float>(upper);
      // A component with no width and no height makes both bounds infinite; its zoom then stays as
      // it was.
      if (std::isfinite(z)) place.zoom = z;
    }
    if (lastAngle_) place.rotation += a - *lastAngle_;
    lastDistance_ = d;
    lastAngle_ = a;
    p = m;
  }
  place.x += static_cast<float>((p.x - lastPosition_.x) / width);
  place.y += static_cast<float>((p.y - lastPosition_.y) / height);
  element_->setPlacement(place);
  lastPosition_ = p;
  element_->bringToFront();
}

void TUIOGesture::removeCursor(const TuioCursor& cursor, bool performGesture) {
  cursors_.erase(std::remove_if(cursors_.begin(), cursors_.end(),
                                [&](const auto& c) { return c->session_id == cursor.session_id; }),
                 cursors_.end());
  // The last finger decides the outcome in this order: tap, throw, swipe. Earlier releases only
  // rebase the drag.
  if (cursors_.empty()) {
    if (!performGesture) return;
    const ScreenPoint p = context_.screen(cursor);
    // Both limits count from the first finger's landing. A release 6 and 8 points away is exactly
    // 10 off and still a tap at 499 ms, but not at 500.
    const bool still = std::hypot(p.x - startPosition_.x, p.y - startPosition_.y) <= kTapSlop;
    if (still && context_.now() - startTime_ < kTapTime) {
      element_->tap(p);
      return;
    }
    if (draggable()) {
      const float vx = cursor.x_speed;
      const float vy = cursor.y_speed;
      auto element = element_;
      TouchContext& context = context_;
      // Nothing ends a glide but its own slowing down: a new touch or throw runs beside it.
      context.post([element, &context, vx, vy] { iceEffect(element, context, vx, vy); });
      return;
    }
    if (element_->isWebPage()) return;
    const double dx = p.x - startPosition_.x;
    const double dy = p.y - startPosition_.y;
    TouchControl& control = context_.control;
    context_.post([&control, dx, dy] { control.handleSwipe(dx, dy); });
    return;
  }
  if (!draggable()) return;
  // The fingers left become the new reference. Without this the step from the old midpoint to the
  // remaining finger would be applied as a drag.
  const ScreenPoint p1 = context_.screen(*cursors_[0]);
  if (!element_->isWebPage() && cursors_.size() >= 2) {
    lastPosition_ = midpoint(p1, context_.screen(*cursors_[1]));
    centreOn(lastPosition_);
  } else {
    lastPosition_ = p1;
  }
  // The next pair of fingers may be a different one, so its distance and angle must not be
  // compared with the old pair's.
  lastDistance_.reset();
  lastAngle_.reset();
}

bool TUIOGesture::handles(const TuioCursor& cursor) const {
  return std::any_of(cursors_.begin(), cursors_.end(),
                     [&](const auto& c) { return c->session_id == cursor.session_id; });
}

// Each step moves by a tenth of the speed and posts the next with half of it: a speed of 1 moves
// 0.1, 0.05, 0.025 and so on, less than 0.2 in all. It ends when the halved floats reach zero or
// the component is handed over off screen. A NaN speed leaves its axis alone.
void TUIOGesture::iceEffect(std::shared_ptr<TouchTarget> element, TouchContext& context, float vx, float vy) {
  LOG_VERBOSE_FOLDED("speed: {}: {}", formatFixed(vx, 6), formatFixed(vy, 6));
  if (element->handOverIfOffScreen()) return;
  const bool moving = (vx != 0 && !std::isnan(vx)) || (vy != 0 && !std::isnan(vy));
  if (!moving) return;
  TouchPlacement p = element->placement();
  if (!std::isnan(vx)) p.x += vx / 10.0;
  if (!std::isnan(vy)) p.y += vy / 10.0;
  element->setPlacement(p, kInertiaStep);
  context.post([element, &context, vx, vy] { iceEffect(element, context, vx * 0.5f, vy * 0.5f); }, kInertiaStep);
}

}  // namespace oblanto
