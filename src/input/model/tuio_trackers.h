#pragma once

// What follows a pressing TUIO cursor: a gesture on the component under it (drag, two-finger
// pinch and rotation, tap, throw) or a free cursor over empty space (a swipe).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "input/model/touch_seams.h"
#include "input/model/tuio_calibration.h"
#include "input/model/tuio_container.h"

namespace oblanto {

// What the trackers share with the listener, which owns it.
class TouchContext {
 public:
  TouchContext(TouchControl& control, TouchTasks& tasks, TouchGeometry geometry,
               std::function<TouchCalibration()> calibration)
      : control(control), geometry(geometry), calibration(std::move(calibration)), tasks_(tasks) {}
  TouchContext(const TouchContext&) = delete;
  TouchContext& operator=(const TouchContext&) = delete;

  ScreenPoint screen(const TuioPoint& point) const { return screenPosition(point, geometry, calibration()); }
  // Work for after the current callback. The queue may outlive the listener (the overlay makes a
  // new one when its size changes): what is still pending when the context goes does not run.
  void post(std::function<void()> task, std::chrono::milliseconds delay = std::chrono::milliseconds(0));
  std::chrono::steady_clock::time_point now() const { return tasks_.now(); }

  TouchControl& control;
  const TouchGeometry geometry;
  const std::function<TouchCalibration()> calibration;  // read at every conversion

 private:
  TouchTasks& tasks_;
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

class TUIOTracker {
 public:
  virtual ~TUIOTracker() = default;
  virtual void addCursor(const std::shared_ptr<TuioCursor>& cursor) = 0;
  virtual void updateCursor(const TuioCursor& cursor) = 0;
  virtual void removeCursor(const TuioCursor& cursor, bool performGesture) = 0;
  virtual bool handles(const TuioCursor& cursor) const = 0;
  virtual bool isActive() const = 0;
};

class FreeCursor final : public TUIOTracker {
 public:
  FreeCursor(ScreenPoint start, TouchContext& context, std::shared_ptr<TuioCursor> cursor)
      : startPosition_(start), context_(context), cursor_(std::move(cursor)) {}
  void addCursor(const std::shared_ptr<TuioCursor>& cursor) override { cursor_ = cursor; }
  void updateCursor(const TuioCursor&) override {}
  void removeCursor(const TuioCursor& cursor, bool performGesture) override;
  bool handles(const TuioCursor&) const override { return true; }
  bool isActive() const override { return cursor_ != nullptr; }

 private:
  ScreenPoint startPosition_;
  TouchContext& context_;
  std::shared_ptr<TuioCursor> cursor_;
};

class TUIOGesture final : public TUIOTracker {
 public:
  // A release closer than this to where the finger landed, and sooner than kTapTime, is a tap:
  // touch frames jitter by a point or two.
  static constexpr double kTapSlop = 10.0;
  static constexpr std::chrono::milliseconds kTapTime{500};
  static constexpr std::chrono::milliseconds kInertiaStep{100};

  TUIOGesture(std::shared_ptr<TouchTarget> element, const std::shared_ptr<TuioCursor>& cursor, TouchContext& context,
              ScreenPoint position);

  void addCursor(const std::shared_ptr<TuioCursor>& cursor) override;
  void updateCursor(const TuioCursor& cursor) override;
  void removeCursor(const TuioCursor& cursor, bool performGesture) override;
  bool handles(const TuioCursor& cursor) const override;
  bool isActive() const override { return !cursors_.empty(); }

  const std::shared_ptr<TouchTarget>& element() const { return element_; }
  const std::vector<std::shared_ptr<TuioCursor>>& cursors() const { return cursors_; }

  // The thrown component glides on, half as far each step, until it stops or leaves the screen.
  static void iceEffect(std::shared_ptr<TouchTarget> element, TouchContext& context, float vx, float vy);

 private:
  bool draggable() const { return element_->draggable(); }
  void centreOn(ScreenPoint m);

  std::shared_ptr<TouchTarget> element_;
  std::vector<std::shared_ptr<TuioCursor>> cursors_;
  ScreenPoint startPosition_;
  ScreenPoint lastPosition_;
  std::optional<double> lastDistance_;
  std::optional<double> lastAngle_;
  std::chrono::steady_clock::time_point startTime_;
  TouchContext& context_;
};

}  // namespace oblanto
