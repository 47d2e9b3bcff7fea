#pragma once

// What the heartbeat calls in the other subsystems, each behind an interface that the real
// service implements and the heartbeat tests fake. Where a service has no implementation on this
// player, its Null variant sits beside the interface.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/image/screenshot_source.h"

namespace oblanto {

struct HeartbeatPayload;

// The monitoring section of the heartbeat and the identity it is sent under.
class MonitoringSection {
 public:
  virtual ~MonitoringSection() = default;
  // A copy of the changed monitoring values with "timenow" set; the store is not emptied.
  virtual nlohmann::json getPayload() = 0;
  // After a verified answer: empties the store except "last_heartbeat_size" and
  // "last_heartbeat_latency".
  virtual void resetChangedValues() = 0;
  // The size and latency of the heartbeat just sent, for the next one.
  virtual void recordHeartbeat(std::int64_t sizeBytes, double latencySeconds) = 0;
  // Full (false) or changed values only (true); sent as "delta".
  virtual bool deltaMode() const = 0;
  virtual void setDeltaMode(bool on) = 0;
  virtual std::string getSerialNumber() = 0;
  virtual std::string getServerHost() = 0;
};

// The system logs that travel with the heartbeats.
class SystemLogSource {
 public:
  virtual ~SystemLogSource() = default;
  // The oldest queued logs (at most 300) as JSON objects; none when none are queued.
  virtual std::optional<nlohmann::json> getLogsToBeSentViaHeartbeat() = 0;
  // The logs handed out last were received: drop them.
  virtual void cleanUpLogs() = 0;
  virtual void saveUnsentLogs() = 0;
};

// The playback controller's part in registration and player groups. Called on the heartbeat
// thread: an implementation must not wait for it.
class HeartbeatPlayback {
 public:
  virtual ~HeartbeatPlayback() = default;
  virtual void setRegistered(bool registered) = 0;  // publishes the registration state
  virtual void reload() = 0;                        // loads and starts the content anew
  virtual void loadAdSchedulers() = 0;
};

// A heartbeat without a player (the heartbeat tested alone): logs what playback would do.
class NullHeartbeatPlayback final : public HeartbeatPlayback {
 public:
  void setRegistered(bool registered) override;
  void reload() override;
  void loadAdSchedulers() override;
};

// Machine control: the VPN service and the power schedules. Failures come back as text.
class VpnControl {
 public:
  virtual ~VpnControl() = default;
  virtual std::optional<std::string> startVpn() = 0;
  virtual std::optional<std::string> stopVpn() = 0;
};

// No VPN service is set up on this player: logs the request, never fails.
class NullVpnControl final : public VpnControl {
 public:
  std::optional<std::string> startVpn() override;
  std::optional<std::string> stopVpn() override;
};

class OnOffSchedules {
 public:
  virtual ~OnOffSchedules() = default;
  // Applies today's schedule; records today's weekday whatever the outcome.
  virtual std::optional<std::string> updateOnOffSchedules() = 0;
  virtual std::string schedulesSetForDay() const = 0;
};

// Records the weekday like the real helper, applies no schedule.
class NullOnOffSchedules final : public OnOffSchedules {
 public:
  std::optional<std::string> updateOnOffSchedules() override;
  std::string schedulesSetForDay() const override;

 private:
  mutable std::mutex mutex_;
  std::string day_;
};

// Display groups and the clean-up of content groups no longer assigned.
class HeartbeatContentCleanup {
 public:
  virtual ~HeartbeatContentCleanup() = default;
  // Keeps the answer's display groups; true when the kept list changed.
  virtual bool readDisplayGroup(const HeartbeatPayload& payload) = 0;
  virtual void cleanContentRootDirectoryAndSubdirectories(const HeartbeatPayload& payload) = 0;
};

}  // namespace oblanto
