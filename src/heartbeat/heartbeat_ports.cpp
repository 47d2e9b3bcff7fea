/*
 * Gives the heartbeat something to call where a player has no playback, VPN or power schedule
 * service: requests are logged, or for the schedule the weekday is noted, and nothing else is
 * done. An empty result means no failure, since these interfaces report failures as text.
 */
#include "heartbeat/heartbeat_ports.h"

#include "base/logging/log.h"
#include "base/model/clock.h"
#include "base/model/date_helpers.h"

namespace oblanto {

void NullHeartbeatPlayback::setRegistered(bool registered) { LOG_INFO("player registered: {}", registered); }
void NullHeartbeatPlayback::reload() { LOG_INFO("content reload requested"); }
void NullHeartbeatPlayback::loadAdSchedulers() { LOG_INFO("ad schedulers reload requested"); }

std::optional<std::string> NullVpnControl::startVpn() {
  LOG_INFO("VPN start requested; no VPN service is set up on this player");
  return std::nullopt;
}

std::optional<std::string> NullVpnControl::stopVpn() {
  LOG_INFO("VPN stop requested; no VPN service is set up on this player");
  return std::nullopt;
}

std::optional<std::string> NullOnOffSchedules::updateOnOffSchedules() {
  // Lets another thread ask for the day while the loop records it.
  std::lock_guard lock(mutex_);
  day_ = weekdayName(SystemClock::shared().now());
  return std::nullopt;
}

std::string NullOnOffSchedules::schedulesSetForDay() const {
  std::lock_guard lock(mutex_);
  return day_;
}

}  // namespace oblanto
