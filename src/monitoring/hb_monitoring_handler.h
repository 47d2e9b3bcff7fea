#pragma once

// The monitoring section of the heartbeat. Its values write themselves into the shared store of
// changed values (full while delta mode is off, only changes while it is on); getPayload() is
// the one call through which the heartbeat takes a copy, with "timenow" set. The collectors of
// machine data refresh their values through updatePayload().

#include <cstdint>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "core/model/clock.h"
#include "core/payload/mirrored_settings.h"
#include "core/payload/payload_property.h"

namespace oblanto {

class HBCloudMonitoringHelper;

class HBMonitoringHandler {
 public:
  HBMonitoringHandler(const Clock& clock, HBCloudMonitoringHelper& sessions,
                      PayloadStore& store = PayloadStore::shared());
  virtual ~HBMonitoringHandler() = default;

  // Refreshes every value, then answers a copy of the store with "timenow" (ms since 1970).
  nlohmann::json getPayload();
  // After a verified answer: the store keeps only the last heartbeat's size and latency.
  void resetChangedValues();
  // The size and latency of the heartbeat just sent, for the next one.
  void recordHeartbeat(std::int64_t sizeBytes, double latencySeconds);

  PayloadStore& store() { return store_; }

 protected:
  // Assigns every value from its source. Collectors of machine data extend it.
  virtual void updatePayload();

 private:
  const Clock& clock_;
  HBCloudMonitoringHelper& sessions_;
  PayloadStore& store_;
  std::mutex mutex_;  // one refresh at a time
  TimePoint started_;

  MirroredSettings mirrored_;
  PayloadProperty<std::string> login_;
  PayloadProperty<std::string> bundleIdentifier_;
  PayloadProperty<std::string> mdmAppIdentifier_;
  PayloadProperty<std::string> playerApiVersion_;
  PayloadProperty<double> runtimePlayer_;
  PayloadProperty<bool> monitoringEnabled_;
  PayloadProperty<double> monitoringUntil_;
  PayloadProperty<std::int64_t> lastHeartbeatSize_;
  PayloadProperty<double> lastHeartbeatLatency_;
};

}  // namespace oblanto
