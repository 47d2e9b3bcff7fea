/*
 * Lets the heartbeat loop run with no real task handling, VPN, power schedule, screenshot or
 * playback behind it. Calls are logged, except that the schedule call stores the current weekday
 * and the screenshot call gives no image.
 */
#include "heartbeat/heartbeat_stand_ins.h"

#include <QImage>

#include "core/logging/log.h"
#include "core/model/clock.h"
#include "core/model/date_helpers.h"

namespace oblanto {

// An empty list is passed over, so cycles that bring no tasks add no log line.
void LoggingTaskHandler::handleTasks(const std::vector<nlohmann::json>& tasks, bool) {
  if (!tasks.empty()) LOG_INFO("{} server tasks received; no task handler runs them yet", tasks.size());
}

std::optional<std::string> LoggingVpnControl::startVpn() {
  LOG_INFO("VPN start requested; no VPN service is set up on this player");
  return std::nullopt;
}

std::optional<std::string> LoggingVpnControl::stopVpn() {
  LOG_INFO("VPN stop requested; no VPN service is set up on this player");
  return std::nullopt;
}

std::optional<std::string> LoggingOnOffSchedules::updateOnOffSchedules() {
  // Writer and reader share this mutex, so another thread never sees a half-written day.
  std::lock_guard lock(mutex_);
  day_ = weekdayName(SystemClock::shared().now());
  return std::nullopt;
}

std::string LoggingOnOffSchedules::schedulesSetForDay() const {
  std::lock_guard lock(mutex_);
  return day_;
}

std::optional<QImage> NoScreenshots::takeScreenshot() { return std::nullopt; }

void LoggingPlayback::setRegistered(bool registered) { LOG_INFO("player registered: {}", registered); }
void LoggingPlayback::reload() { LOG_INFO("content reload requested"); }
void LoggingPlayback::loadAdSchedulers() { LOG_INFO("ad schedulers reload requested"); }

}  // namespace oblanto
