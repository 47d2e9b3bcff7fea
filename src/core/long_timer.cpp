/*
 * Runs a callback once at a deadline by chaining Qt timers. start fixes the deadline, wait arms
 * one stretch, and waited either arms the next or runs the callback.
 */
#include "core/long_timer.h"

#include <QTimer>

#include <algorithm>

namespace oblanto {

LongTimer::LongTimer(const Clock& clock, std::chrono::milliseconds longestWait, QObject* parent)
    : QObject(parent),
      clock_(clock),
      longestWait_(std::clamp(longestWait, std::chrono::milliseconds(1), kLongestWait)),
      timer_(new QTimer(this)) {
  timer_->setSingleShot(true);
  timer_->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer_, &QTimer::timeout, this, [this] { waited(); });
}

LongTimer::~LongTimer() = default;

void LongTimer::start(std::chrono::milliseconds delay, std::function<void()> callback) {
  delay = std::max(delay, std::chrono::milliseconds(0));
  deadline_ = clock_.now() + delay;
  callback_ = std::move(callback);
  wait(delay);
}

void LongTimer::stop() {
  timer_->stop();
  callback_ = nullptr;
}

bool LongTimer::isActive() const { return timer_->isActive(); }

void LongTimer::wait(std::chrono::milliseconds length) {
  // 30 days are 2592000000 ms: the first wait takes 2147483647 and is not the last, leaving
  // 444516353 if the clock kept pace.
  lastWait_ = length <= longestWait_;
  timer_->start(static_cast<int>(std::min(length, longestWait_).count()));
}

void LongTimer::waited() {
  if (!lastWait_) {
    // Rounded up, so that a remaining fraction of a millisecond is still waited for instead of
    // firing early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - clock_.now());
    if (left > std::chrono::milliseconds(0)) {
      wait(left);
      return;
    }
  }
  // Taken out before the call: the callback may start or stop this timer.
  auto run = std::move(callback_);
  callback_ = nullptr;
  if (run) run();
}

void LongTimer::singleShot(QObject* context, std::chrono::milliseconds delay, std::function<void()> job,
                           const Clock& clock, std::chrono::milliseconds longestWait) {
  auto* timer = new LongTimer(clock, longestWait, context);
  timer->start(delay, [timer, job = std::move(job)] {
    // Deletion is deferred to the event loop, so the timer still exists while the job runs.
    timer->deleteLater();
    job();
  });
}

}  // namespace oblanto
