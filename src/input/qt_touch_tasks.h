#pragma once

#include <QObject>

#include "input/model/touch_seams.h"

namespace oblanto {

// The main thread's queue for swipes and inertia steps; what is still queued goes with it.
class QtTouchTasks final : public TouchTasks {
 public:
  void post(std::function<void()> task, std::chrono::milliseconds delay) override;
  std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }

 private:
  QObject context_;
};

}  // namespace oblanto
