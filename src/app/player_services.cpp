#include "app/player_services.h"

#include "app/main_play_control_adapter.h"
#include "app/player_callbacks.h"
#include "core/logging/log.h"
#include "core/settings/settings.h"
#include "heartbeat/heartbeat_service.h"

namespace oblanto {

PlayerServices::PlayerServices() = default;
PlayerServices::~PlayerServices() {
  // Workers waiting for the main thread let go before the heartbeat is joined.
  if (callbacks_) callbacks_->close();
  heartbeat_.reset();
}

void PlayerServices::startHeartbeatThread(PlaybackControl& control) {
  if (heartbeat_) return;
  HeartbeatLinks links;
  if (auto* adapter = dynamic_cast<MainPlayControlAdapter*>(&control)) {
    callbacks_ = std::make_unique<PlayerCallbacks>(adapter->control());
    links = callbacks_->heartbeatLinks();
  } else {
    LOG_WARNING("the heartbeat runs without the player's playback");
  }
  heartbeat_ = std::make_unique<HeartbeatService>(std::move(links));
  LOG_INFO("HBThread created and started");
  heartbeat_->start();
}
void PlayerServices::createWebService(int port, PlaybackControl&) {
  LOG_INFO("WebService created on port {} (stand-in)", port);
}
void PlayerServices::startWebServer() { LOG_INFO("WebService startServer (stand-in)"); }
void PlayerServices::createBonjourService(PlaybackControl&) {
  bonjour_ = true;
  LOG_INFO("BonjourService created (stand-in)");
}
void PlayerServices::stopBonjourServer() { LOG_INFO("BonjourService stopBonjourServer (stand-in)"); }
void PlayerServices::configureAndStartBonjourServer() {
  LOG_INFO("BonjourService configureAndStartBonjourServer (stand-in)");
}
void PlayerServices::createSerialInput(PlaybackControl&) {
  if (settings::serialInputPort.get()) {
    LOG_INFO("SerialInput created (stand-in)");
  } else {
    LOG_INFO("SerialInput: no serial-input port configured");
  }
}
void PlayerServices::createRFIDReader(PlaybackControl&) { LOG_INFO("RFIDReader created (stand-in)"); }
void PlayerServices::loadDisplayArrangement() { LOG_INFO("HBDisplayHelper loadArrangement (stand-in)"); }
void PlayerServices::clearFlingoOnPeers() { LOG_INFO("Flingo clearFlingo (stand-in)"); }

}  // namespace oblanto
