#pragma once

// What the TUIO listener drives: the components under the fingers, the playback controller, the
// pointer of the player's own window and the main thread's task queue.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "input/model/tuio_calibration.h"

namespace oblanto {

// A component's placement: fractions of the player's size, its zoom and rotation (radians).
struct TouchPlacement {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  float zoom = 1;
  double rotation = 0;
};

// One component of the shown slides.
class TouchTarget {
 public:
  virtual ~TouchTarget() = default;
  // Two targets are one component when their identities are equal.
  virtual const void* identity() const = 0;
  virtual std::string description() const = 0;
  virtual bool draggable() const = 0;
  virtual bool isWebPage() const = 0;
  virtual TouchPlacement placement() const = 0;
  // Moves the component, animated linearly over `animation` when it is not zero.
  virtual void setPlacement(const TouchPlacement& placement,
                            std::chrono::milliseconds animation = std::chrono::milliseconds(0)) = 0;
  virtual void touchDown(ScreenPoint at) = 0;
  virtual void touchMoved(ScreenPoint to) = 0;
  virtual void touchUp(ScreenPoint at) = 0;
  // A tap: the component's touch listeners run.
  virtual void tap(ScreenPoint at) = 0;
  virtual void bringToFront() = 0;
  // True when the component has left the screen and was handed over.
  virtual bool handOverIfOffScreen() = 0;
};

class TouchControl {
 public:
  virtual ~TouchControl() = default;
  virtual void startTouchTimeoutTimer() = 0;
  // The component under a point of the player, none over empty space.
  virtual std::shared_ptr<TouchTarget> componentAt(ScreenPoint point) = 0;
  virtual void handleSwipe(double dx, double dy) = 0;
};

enum class PointerEventType { moved, leftDown, leftDragged, leftUp };

// The pointer of the player's own window; never the system's.
class PointerInjector {
 public:
  virtual ~PointerInjector() = default;
  virtual bool hasMainWindow() const = 0;
  // `at` in the player's coordinates (origin top left).
  virtual void post(PointerEventType type, ScreenPoint at) = 0;
};

// Work for the main thread after the current callback, and the clock of taps.
class TouchTasks {
 public:
  virtual ~TouchTasks() = default;
  virtual void post(std::function<void()> task, std::chrono::milliseconds delay = std::chrono::milliseconds(0)) = 0;
  virtual std::chrono::steady_clock::time_point now() const = 0;
};

}  // namespace oblanto
