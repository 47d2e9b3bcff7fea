#pragma once

// The heartbeat interval in force: the base interval from the server and the monitoring
// sessions that shorten it for a while (and may ask for a screenshot with every heartbeat).
// Used from the heartbeat loop and the task handler, so every member is guarded.

#include <mutex>
#include <string>
#include <vector>

#include "base/model/clock.h"
#include "monitoring/model/heartbeat_frequency.h"

namespace oblanto {

struct MonitoringSession {
  std::string taskId;
  TimePoint monitorUntil;
  bool shouldScreenshot = false;
  double monitoringFrequency = 30.0;  // seconds
};

class HBCloudMonitoringHelper {
 public:
  explicit HBCloudMonitoringHelper(const Clock& clock, double heartBeatFrequency = kDefaultHeartbeatFrequency);

  double heartBeatFrequency() const;
  void setHeartBeatFrequency(double seconds);

  std::vector<MonitoringSession> monitoringSessions() const;
  void addSession(MonitoringSession session);
  void removeSessions(const std::string& taskId);
  void removeExpiredSessions();

  // The smaller of the base interval and the frequencies of the sessions still running; never
  // below one second, so that a session of frequency 0 cannot make the heartbeats run back to back.
  double currentHeartbeatFrequency();
  bool shouldScreenshot() const;

 private:
  void removeExpiredLocked();

  const Clock& clock_;
  mutable std::mutex mutex_;
  std::vector<MonitoringSession> sessions_;
  double heartBeatFrequency_;
};

}  // namespace oblanto
