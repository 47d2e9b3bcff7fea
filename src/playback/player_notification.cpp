/*
 * Holds the notification's content and a single-shot timer that hides it. Showing again restarts
 * that timer, so the newer notification gets its full time.
 */
#include "playback/player_notification.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace oblanto {

PlayerNotification::PlayerNotification(QObject* parent) : QObject(parent) {
  hideTimer_.setSingleShot(true);
  hideTimer_.setTimerType(Qt::PreciseTimer);
  connect(&hideTimer_, &QTimer::timeout, this, &PlayerNotification::hide);
}

void PlayerNotification::show(std::optional<std::string> headline, std::optional<std::string> text, double seconds,
                              std::optional<std::string> sound) {
  headline_ = headline ? QString::fromStdString(*headline) : QString();
  text_ = text ? QString::fromStdString(*text) : QString();
  sound_ = sound ? QString::fromStdString(*sound) : QString();
  // NaN and infinite lengths count as 0, as do negative ones.
  duration_ = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
  shown_ = true;
  constexpr double maxMs = static_cast<double>(std::numeric_limits<int>::max());
  // Capped before the cast, since a double beyond the int range must not be converted: 2.5 seconds
  // gives 2500 ms.
  hideTimer_.start(static_cast<int>(std::min(duration_ * 1000.0, maxMs)));
  emit changed();
}

void PlayerNotification::hide() {
  hideTimer_.stop();
  if (!shown_) return;
  shown_ = false;
  emit changed();
}

}  // namespace oblanto
