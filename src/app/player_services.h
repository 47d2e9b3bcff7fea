#pragma once

#include <memory>

#include "app/startup_services.h"

namespace oblanto {
class HeartbeatService;
}

namespace oblanto {

class PlayerCallbacks;

// The services the start-up creates beside the window: the heartbeat with the task handler and
// the content downloads, wired to the running player. The local HTTP API, Bonjour, the serial and
// RFID inputs, the display arrangement and the hand-over have no implementation on this player:
// they log their step, so the start-up order shows in the log.
class PlayerServices final : public StartupServices {
 public:
  PlayerServices();
  ~PlayerServices() override;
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
  std::unique_ptr<PlayerCallbacks> callbacks_;  // outlives the heartbeat that calls it
  std::unique_ptr<HeartbeatService> heartbeat_;
};

}  // namespace oblanto
