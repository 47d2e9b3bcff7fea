/*
 * Lets touch code run without a window, real components or real waiting. The fakes note the calls
 * they get in public fields that a test reads afterwards, and other public fields set what they
 * answer. Time stands still until the test calls ManualTasks::advance, which also runs the posted
 * tasks, on the caller's own stack.
 */
#pragma once

// Stand-ins for what the TUIO listener drives: components, the controller, the window's
// pointer and a task queue on a clock the test moves.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "input/model/touch_seams.h"

namespace oblanto::testing {

class FakeTarget final : public TouchTarget {
 public:
  explicit FakeTarget(std::string name, TouchPlacement placement = {0.25, 0.25, 0.5, 0.25, 1, 0},
                      bool draggable = false, bool web = false)
      : name_(std::move(name)), placement_(placement), draggable_(draggable), web_(web) {}

  // The address is the identity, so two handles to one fake count as the same target.
  const void* identity() const override { return this; }
  std::string description() const override { return name_; }
  bool draggable() const override { return draggable_; }
  bool isWebPage() const override { return web_; }
  TouchPlacement placement() const override { return placement_; }
  // The duration is ignored and the new placement holds at once, so a test can read the end state
  // without moving the clock.
  void setPlacement(const TouchPlacement& p, std::chrono::milliseconds) override { placement_ = p; }
  void touchDown(ScreenPoint) override { calls.push_back("down"); }
  void touchMoved(ScreenPoint) override { calls.push_back("moved"); }
  void touchUp(ScreenPoint) override { calls.push_back("up"); }
  void tap(ScreenPoint at) override {
    calls.push_back("tap");
    taps.push_back(at);
  }
  void bringToFront() override { ++fronts; }
  bool handOverIfOffScreen() override { return offScreen; }

  std::vector<std::string> calls;
  std::vector<ScreenPoint> taps;
  int fronts = 0;
  bool offScreen = false;

 private:
  std::string name_;
  TouchPlacement placement_;
  bool draggable_;
  bool web_;
};

// A non-owning handle to a fake that the test keeps.
inline std::shared_ptr<TouchTarget> handle(FakeTarget& t) {
  // The deleter does nothing, so the fake must outlive every handle to it. Each call starts its
  // own reference count: a weak pointer taken from one handle expires with that handle, even while
  // the fake lives on.
  return std::shared_ptr<TouchTarget>(&t, [](TouchTarget*) {});
}

class FakeTouchControl final : public TouchControl {
 public:
  void startTouchTimeoutTimer() override { ++touchTimeouts; }
  std::shared_ptr<TouchTarget> componentAt(ScreenPoint p) override { return hit ? hit(p) : nullptr; }
  void handleSwipe(double dx, double dy) override { swipes.push_back({dx, dy}); }

  // Decides which target lies under a point; while it is unset, no point hits anything.
  std::function<std::shared_ptr<TouchTarget>(ScreenPoint)> hit;
  std::vector<ScreenPoint> swipes;
  int touchTimeouts = 0;
};

// Equal within a thousandth of a point: TUIO positions are 32-bit floats.
struct PointerEvent {
  PointerEventType type;
  ScreenPoint at;
  friend bool operator==(const PointerEvent& a, const PointerEvent& b) {
    return a.type == b.type && std::abs(a.at.x - b.at.x) < 1e-3 && std::abs(a.at.y - b.at.y) < 1e-3;
  }
};

class RecordingPointer final : public PointerInjector {
 public:
  bool hasMainWindow() const override { return window; }
  // Events are noted even when window is false, so a test can see a post that should not have
  // happened.
  void post(PointerEventType type, ScreenPoint at) override { events.push_back({type, at}); }
  bool window = true;
  std::vector<PointerEvent> events;
};

class ManualTasks final : public TouchTasks {
 public:
  void post(std::function<void()> task, std::chrono::milliseconds delay) override {
    // The due time counts from the test's clock. Inside a running task that is the task's own due
    // time, so chained delays add up exactly.
    queue_.push_back({now_ + delay, seq_++, std::move(task)});
  }
  std::chrono::steady_clock::time_point now() const override { return now_; }
  // Runs what is due, moving the clock to each task's time, until `d` has passed.
  void advance(std::chrono::milliseconds d) {
    const auto end = now_ + d;
    for (;;) {
      // The earliest task comes first, and tasks due at the same time run in the order they were
      // posted.
      auto it = std::min_element(queue_.begin(), queue_.end(), [](const auto& a, const auto& b) {
        return a.at != b.at ? a.at < b.at : a.seq < b.seq;
      });
      // The end is exclusive: after a post with 100 ms, advance(100ms) leaves the task waiting and
      // a further 1 ms runs it. A task that posts itself again needs a delay above zero, or this
      // loop does not end.
      if (it == queue_.end() || it->at >= end) break;
      now_ = std::max(now_, it->at);
      // The task is moved out and erased before it runs, because it may post another one, and a
      // growing vector would invalidate the iterator.
      auto task = std::move(it->task);
      queue_.erase(it);
      task();
    }
    now_ = end;
  }
  std::size_t pending() const { return queue_.size(); }

 private:
  struct Item {
    std::chrono::steady_clock::time_point at;
    long seq;
    std::function<void()> task;
  };
  std::chrono::steady_clock::time_point now_{std::chrono::seconds(100)};
  long seq_ = 0;
  std::vector<Item> queue_;
};

}  // namespace oblanto::testing
