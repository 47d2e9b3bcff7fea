#pragma once

#include <QAnimationDriver>
#include <QVariantAnimation>

namespace oblanto::testing {

// Animation time moves only when the test steps it: one step is one 60 Hz frame (16 ms). One per
// process, installed after the scene graph made its own driver (the first window shown).
class SteppedAnimationDriver final : public QAnimationDriver {
 public:
  static SteppedAnimationDriver& shared() {
    static SteppedAnimationDriver* driver = new SteppedAnimationDriver;
    return *driver;
  }
  void installOnce() {
    if (installed_) return;
    install();
    installed_ = true;
    // The animation timer runs on real time while no animation runs, and the first step after a
    // pause would move every animation started meanwhile by the real time that passed. One
    // endless animation keeps the driver running.
    auto* keepRunning = new QVariantAnimation;
    keepRunning->setStartValue(0);
    keepRunning->setEndValue(1);
    keepRunning->setDuration(1000);
    keepRunning->setLoopCount(-1);
    keepRunning->start();
  }
  void step() {
    elapsed_ += 16;
    advanceAnimation();
  }
  qint64 elapsed() const override { return elapsed_; }
  // The animation timer counts from the start of each run of the driver.
  void start() override {
    elapsed_ = 0;
    QAnimationDriver::start();
  }

 private:
  qint64 elapsed_ = 0;
  bool installed_ = false;
};

}  // namespace oblanto::testing
