#pragma once

#include <QObject>

#include <chrono>
#include <functional>

#include "base/model/clock.h"

class QTimer;

namespace oblanto {

// A one-shot timer for a delay of any length. A Qt timer waits at most 2^31 - 1 ms (about 24.8
// days) and an event action may wait a year: a longer wait is a chain of waits of at most that
// length, each measured again against the clock, so the callback runs at the deadline, not when
// the first wait ends. A delay within one wait is a single Qt timer, whatever the clock does.
class LongTimer final : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kLongestWait{2147483647};

  // `longestWait` is the longest single wait; tests shorten it to chain over a manual clock.
  explicit LongTimer(const Clock& clock = SystemClock::shared(), std::chrono::milliseconds longestWait = kLongestWait,
                     QObject* parent = nullptr);
  ~LongTimer() override;

  // Runs `callback` once, `delay` from now (a negative delay counts as 0); replaces a pending one.
  void start(std::chrono::milliseconds delay, std::function<void()> callback);
  void stop();
  bool isActive() const;

  // Runs `job` once on the thread of `context`, `delay` from now; not when `context` goes first.
  static void singleShot(QObject* context, std::chrono::milliseconds delay, std::function<void()> job,
                         const Clock& clock = SystemClock::shared(),
                         std::chrono::milliseconds longestWait = kLongestWait);

 private:
  void wait(std::chrono::milliseconds length);
  void waited();

  const Clock& clock_;
  const std::chrono::milliseconds longestWait_;
  QTimer* timer_;
  TimePoint deadline_{};
  bool lastWait_ = false;
  std::function<void()> callback_;
};

}  // namespace oblanto
