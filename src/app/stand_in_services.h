#pragma once

#include <memory>

#include "app/startup_services.h"

namespace oblanto {
class HeartbeatService;
}

namespace oblanto {

class PlayerLinks;

// Stand-ins for the services that later subsystems build: each logs what it does, so the
// start-up order shows in the log.
class StandInServices final : public StartupServices {
 public:
  StandInServices();
  ~StandInServices() override;
  // The real heartbeat, linked to the running player (with stand-ins for the services it calls
  // that do not exist yet).
  void startHeartbeatThread(PlaybackControl& control) override;
  void createWebService(int port, PlaybackControl& control) override;
  void startWebServer() override;
  void createBonjourService(PlaybackControl& control) override;
  bool hasBonjourService() const override { return bonjour_; }
  void stopBonjourServer() override;
  void configureAndStartBonjourServer() override;
  void createSerialInput(PlaybackControl& control) override;
  void createRFIDReader(PlaybackControl& control) override;
  void loadDisplayArrangement() override;
  void clearFlingoOnPeers() override;

 private:
  bool bonjour_ = false;
  std::unique_ptr<PlayerLinks> links_;  // outlives the heartbeat that calls it
  std::unique_ptr<HeartbeatService> heartbeat_;
};

}  // namespace oblanto
