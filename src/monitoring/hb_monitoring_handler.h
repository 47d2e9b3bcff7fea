#pragma once

// The monitoring section of the heartbeat. Its values write themselves into the shared store of
// changed values (full while delta mode is off, only changes while it is on); getPayload() is
// the one call through which the heartbeat takes a copy, with "timenow" set. updatePayload()
// refreshes every value from its source; the Linux handler adds the machine's own keys.
// Collectors never throw: one that cannot read its source logs a warning and leaves its keys.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/model/clock.h"
#include "core/payload/mirrored_settings.h"
#include "core/payload/payload_property.h"
#include "monitoring/model/cpu_load.h"
#include "monitoring/model/memory_state.h"
#include "monitoring/monitoring_player_view.h"
#include "monitoring/monitoring_sources.h"
#include "platform/network/default_routes.h"
#include "platform/network/interface_addresses.h"

namespace oblanto {

class HBCloudMonitoringHelper;

class HBMonitoringHandler {
 public:
  HBMonitoringHandler(const Clock& clock, HBCloudMonitoringHelper& sessions,
                      PayloadStore& store = PayloadStore::shared());
  HBMonitoringHandler(const Clock& clock, HBCloudMonitoringHelper& sessions, MonitoringSources sources,
                      PayloadStore& store = PayloadStore::shared());
  virtual ~HBMonitoringHandler() = default;

  // Refreshes every value, then answers a copy of the store with "timenow" (ms since 1970).
  nlohmann::json getPayload();
  // After a verified answer: the store keeps only the last heartbeat's size and latency.
  void resetChangedValues();
  // The size and latency of the heartbeat just sent, for the next one.
  void recordHeartbeat(std::int64_t sizeBytes, double latencySeconds);

  PayloadStore& store() { return store_; }

  // The collectors, each reading its source anew.
  static PlayingState getPlayingState(const std::optional<PlayerReading>& reading);
  std::optional<CpuUsage> getCpuUsage();
  std::optional<MemoryState> getMemoryState() const;
  std::optional<std::int64_t> getUptime() const;  // ms
  std::string getOSVersion() const;
  std::string getOSName() const;
  // The build's "version.json" entries as "player_" keys; also stores "playerVersion".
  std::optional<nlohmann::json> getVersionInfo() const;
  // The same for the installed "version.json" (or `versionFile`), with no handler: the player
  // reads it at start-up, so that web pages carry the version from their first request.
  static std::optional<nlohmann::json> readVersionInfo(const std::optional<std::filesystem::path>& versionFile = {});

 protected:
  // Assigns every value from its source. The Linux handler runs it first, then its own.
  virtual void updatePayload();

  const MonitoringSources& sources() const { return sources_; }
  const Clock& clock() const { return clock_; }
  // The interface list and default routes read by this refresh (none: unreadable).
  const std::optional<std::vector<InterfaceAddressRecord>>& interfaceRecords() const { return records_; }
  const std::vector<DefaultRoute>& defaultRoutes() const { return routes_; }

 private:
  const Clock& clock_;
  HBCloudMonitoringHelper& sessions_;
  MonitoringSources sources_;
  PayloadStore& store_;
  std::mutex mutex_;  // one refresh at a time
  TimePoint started_;
  std::optional<CpuSample> prevCpuInfo_;
  std::optional<nlohmann::json> versionJson_;
  std::optional<std::vector<InterfaceAddressRecord>> records_;
  std::vector<DefaultRoute> routes_;

  MirroredSettings mirrored_;
  PayloadProperty<std::string> playingProgram_;
  PayloadProperty<std::string> playingChannel_;
  PayloadProperty<std::string> playingSlide_;
  PayloadProperty<std::string> playingMode_;
  PayloadProperty<std::string> schedulerMode_;
  PayloadProperty<std::string> playingSyncMode_;
  PayloadProperty<std::string> lastPlayed_;
  PayloadProperty<std::string> deviceName_;
  PayloadProperty<std::string> deviceType_;
  PayloadProperty<std::string> deviceId_;
  PayloadProperty<std::string> machineName_;
  PayloadProperty<std::string> machineModel_;
  PayloadProperty<std::string> osVersion_;
  PayloadProperty<std::string> osName_;
  PayloadProperty<std::string> osBuild_;
  PayloadProperty<std::int64_t> upTime_;
  PayloadProperty<double> runtimePlayer_;
  PayloadProperty<std::string> localTime_;
  PayloadProperty<std::string> timezone_;
  PayloadProperty<double> load_;
  PayloadProperty<nlohmann::json> microphones_;
  PayloadProperty<nlohmann::json> cameras_;
  PayloadProperty<nlohmann::json> playerwindow_;
  PayloadProperty<float> cpuSystem_;
  PayloadProperty<float> cpuUser_;
  PayloadProperty<float> cpuIdle_;
  PayloadProperty<double> memoryFree_;
  PayloadProperty<double> memoryPhysical_;
  PayloadProperty<double> memoryInactive_;
  PayloadProperty<double> memoryTotal_;
  PayloadProperty<double> memoryUsed_;
  PayloadProperty<double> memoryWired_;
  PayloadProperty<std::string> network0IPv4_;
  PayloadProperty<std::string> network0IPv6_;
  PayloadProperty<std::int64_t> lastHeartbeatSize_;
  PayloadProperty<double> lastHeartbeatLatency_;
  PayloadProperty<std::string> mdmAppIdentifier_;
  PayloadProperty<std::string> apnDeviceToken_;
  PayloadProperty<double> lng_;
  PayloadProperty<double> lat_;
  PayloadProperty<std::string> bundleIdentifier_;
  PayloadProperty<std::string> playerApiVersion_;
  PayloadPropertyDictionary versionInfo_;
  PayloadProperty<bool> monitoringEnabled_;
  PayloadProperty<double> monitoringUntil_;
  PayloadProperty<std::int64_t> thermalState_;
  PayloadProperty<std::string> login_;
};

}  // namespace oblanto
