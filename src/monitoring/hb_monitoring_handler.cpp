#include "monitoring/hb_monitoring_handler.h"

#include <algorithm>
#include <cmath>

#include "core/model/player_paths.h"
#include "monitoring/model/hb_cloud_monitoring_helper.h"

namespace oblanto {

HBMonitoringHandler::HBMonitoringHandler(const Clock& clock, HBCloudMonitoringHelper& sessions, PayloadStore& store)
    : clock_(clock),
      sessions_(sessions),
      store_(store),
      started_(clock.now()),
      mirrored_(store),
      login_("login", "", store),
      bundleIdentifier_("player_bundle_identifier", "", store),
      mdmAppIdentifier_("mdm_app_identifier", "", store),
      playerApiVersion_("player_api_version", "", store),
      runtimePlayer_("runtime_player", 0.0, store),
      monitoringEnabled_("monitoring_enabled", false, store),
      monitoringUntil_("monitoring_until", -1.0, store),
      lastHeartbeatSize_("last_heartbeat_size", 0, store),
      lastHeartbeatLatency_("last_heartbeat_latency", 0.0, store) {}

void HBMonitoringHandler::updatePayload() {
  mirrored_.refresh();
  login_ = mirrored_.serial_number.value();
  bundleIdentifier_ = std::string(kBundleIdentifier);
  mdmAppIdentifier_ = std::string(kBundleIdentifier);
  playerApiVersion_ = std::string("2.0");
  runtimePlayer_ = std::chrono::duration<double, std::milli>(clock_.now() - started_).count();

  sessions_.removeExpiredSessions();
  const auto sessions = sessions_.monitoringSessions();
  monitoringEnabled_ = !sessions.empty();
  double until = -1.0;
  for (const auto& s : sessions) until = std::max(until, std::chrono::duration<double>(s.monitorUntil.time_since_epoch()).count());
  monitoringUntil_ = until;
}

nlohmann::json HBMonitoringHandler::getPayload() {
  std::lock_guard lock(mutex_);
  updatePayload();
  nlohmann::json copy = store_.snapshot();
  copy["timenow"] = std::int64_t(std::llround(std::chrono::duration<double, std::milli>(clock_.now().time_since_epoch()).count()));
  return copy;
}

void HBMonitoringHandler::resetChangedValues() {
  std::lock_guard lock(mutex_);
  store_.clearExcept({"last_heartbeat_size", "last_heartbeat_latency"});
}

void HBMonitoringHandler::recordHeartbeat(std::int64_t sizeBytes, double latencySeconds) {
  std::lock_guard lock(mutex_);
  lastHeartbeatLatency_ = latencySeconds;
  lastHeartbeatSize_ = sizeBytes;
}

}  // namespace oblanto
