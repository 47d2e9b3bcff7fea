/*
 * Two thin adapters that let the heartbeat work against its own interfaces while the monitoring
 * handler and the log collector stay unaware of it.
 */
#pragma once

// Connects the heartbeat to the monitoring section, the player's identity and the system logs.

#include "heartbeat/heartbeat_ports.h"

namespace oblanto {
// Declared only: binding a reference needs no complete type, so users of this header do not pull
// in the handler's or the collector's headers.
class HBMonitoringHandler;
class SystemLogCollector;
}  // namespace oblanto

namespace oblanto {

class MonitoringSectionLink final : public MonitoringSection {
 public:
  explicit MonitoringSectionLink(HBMonitoringHandler& handler) : handler_(handler) {}
  nlohmann::json getPayload() override;
  void resetChangedValues() override;
  void recordHeartbeat(std::int64_t sizeBytes, double latencySeconds) override;
  bool deltaMode() const override;
  void setDeltaMode(bool on) override;
  std::string getSerialNumber() override;
  std::string getServerHost() override;

 private:
  // Not owned; the handler must outlive this link.
  HBMonitoringHandler& handler_;
};

class SystemLogLink final : public SystemLogSource {
 public:
  explicit SystemLogLink(SystemLogCollector& collector) : collector_(collector) {}
  std::optional<nlohmann::json> getLogsToBeSentViaHeartbeat() override;
  void cleanUpLogs() override;
  void saveUnsentLogs() override;

 private:
  // Not owned; the collector must outlive this link.
  SystemLogCollector& collector_;
};

}  // namespace oblanto
