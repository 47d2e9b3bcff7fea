/*
 * Puts a QTimer behind the AppTimer interface, so that a timeout in the Qt event loop runs the
 * action given to createTimer().
 */
#include "app/timer_source.h"

#include <QTimer>

namespace oblanto {
namespace {

class QtAppTimer final : public AppTimer {
 public:
  explicit QtAppTimer(std::function<void()> action) {
    timer_.setTimerType(Qt::PreciseTimer);
    // The connection lasts until timer_ is destroyed, so whatever the action refers to must
    // outlive this object or the timer must be stopped first.
    QObject::connect(&timer_, &QTimer::timeout, [action = std::move(action)] { action(); });
  }
  void start(std::chrono::milliseconds interval, bool repeating) override {
    timer_.setSingleShot(!repeating);
    timer_.start(interval);
  }
  void stop() override { timer_.stop(); }
  bool isActive() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
};

}  // namespace

std::unique_ptr<AppTimer> QtTimerSource::createTimer(std::function<void()> action) {
  return std::make_unique<QtAppTimer>(std::move(action));
}

}  // namespace oblanto
