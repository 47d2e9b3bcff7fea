/*
 * Keeps the monitoring sessions and derives from them how often the heartbeat is sent and whether
 * a screenshot is wanted. One mutex guards the session list and the base interval, and each public
 * method takes it for its whole run.
 */
#include "monitoring/model/hb_cloud_monitoring_helper.h"

#include <algorithm>
#include <cmath>

namespace oblanto {

HBCloudMonitoringHelper::HBCloudMonitoringHelper(const Clock& clock, double heartBeatFrequency)
    : clock_(clock), heartBeatFrequency_(heartBeatFrequency) {}

double HBCloudMonitoringHelper::heartBeatFrequency() const {
  std::lock_guard lock(mutex_);
  return heartBeatFrequency_;
}

void HBCloudMonitoringHelper::setHeartBeatFrequency(double seconds) {
  std::lock_guard lock(mutex_);
  heartBeatFrequency_ = seconds;
}

// Returns a copy, so the caller can walk it without the lock.
std::vector<MonitoringSession> HBCloudMonitoringHelper::monitoringSessions() const {
  std::lock_guard lock(mutex_);
  return sessions_;
}

void HBCloudMonitoringHelper::addSession(MonitoringSession session) {
  std::lock_guard lock(mutex_);
  sessions_.push_back(std::move(session));
}

void HBCloudMonitoringHelper::removeSessions(const std::string& taskId) {
  std::lock_guard lock(mutex_);
  std::erase_if(sessions_, [&](const MonitoringSession& s) { return s.taskId == taskId; });
}

// Takes no lock itself; the caller must hold mutex_.
void HBCloudMonitoringHelper::removeExpiredLocked() {
  const TimePoint now = clock_.now();
  // A session that ends exactly now is already expired.
  std::erase_if(sessions_, [&](const MonitoringSession& s) { return s.monitorUntil <= now; });
}

void HBCloudMonitoringHelper::removeExpiredSessions() {
  std::lock_guard lock(mutex_);
  removeExpiredLocked();
}

double HBCloudMonitoringHelper::currentHeartbeatFrequency() {
  std::lock_guard lock(mutex_);
  removeExpiredLocked();
  // The values are seconds, so the smallest wins: 60 with sessions of 10 and 30 gives 10, unless
  // the minimum is larger.
  double frequency = heartBeatFrequency_;
  for (const auto& s : sessions_)
    if (std::isfinite(s.monitoringFrequency)) frequency = std::min(frequency, s.monitoringFrequency);
  return std::max(frequency, kMinimumHeartbeatFrequency);
}

bool HBCloudMonitoringHelper::shouldScreenshot() const {
  std::lock_guard lock(mutex_);
  return std::any_of(sessions_.begin(), sessions_.end(), [](const auto& s) { return s.shouldScreenshot; });
}

}  // namespace oblanto
