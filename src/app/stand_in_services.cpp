/*
 * Runs a real heartbeat beside services that only log. The heartbeat reaches the player through
 * links made from the playback control, and the destructor takes the two apart in a fixed order:
 * links closed first, heartbeat destroyed second.
 */
#include "app/stand_in_services.h"

#include "app/main_play_control_adapter.h"
#include "app/player_links.h"
#include "core/logging/log.h"
#include "core/settings/settings.h"
#include "heartbeat/heartbeat_service.h"

namespace oblanto {

StandInServices::StandInServices() = default;
StandInServices::~StandInServices() {
  // Workers waiting for the main thread let go before the heartbeat is joined.
  if (links_) links_->close();
  heartbeat_.reset();
}

void StandInServices::startHeartbeatThread(PlaybackControl& control) {
  // A second call keeps the running heartbeat and its links, even when given another control.
  if (heartbeat_) return;
  HeartbeatLinks links;
  // Only the adapter carries a controller to link to; for any other control the cast gives null
  // and the heartbeat gets default-made links.
  if (auto* adapter = dynamic_cast<MainPlayControlAdapter*>(&control)) {
    // Kept as a member because the destructor must still close it.
    links_ = std::make_unique<PlayerLinks>(adapter->control());
    links = links_->heartbeatLinks();
  } else {
    LOG_WARNING("the heartbeat runs without the player's playback");
  }
  heartbeat_ = std::make_unique<HeartbeatService>(std::move(links));
  LOG_INFO("HBThread created and started");
  heartbeat_->start();
}
void StandInServices::createWebService(int port, PlaybackControl&) {
  LOG_INFO("WebService created on port {} (stand-in)", port);
}
void StandInServices::startWebServer() { LOG_INFO("WebService startServer (stand-in)"); }
void StandInServices::createBonjourService(PlaybackControl&) {
  // Nothing sets this back, so `hasBonjourService` stays true even after `stopBonjourServer`.
  bonjour_ = true;
  LOG_INFO("BonjourService created (stand-in)");
}
void StandInServices::stopBonjourServer() { LOG_INFO("BonjourService stopBonjourServer (stand-in)"); }
void StandInServices::configureAndStartBonjourServer() {
  LOG_INFO("BonjourService configureAndStartBonjourServer (stand-in)");
}
void StandInServices::createSerialInput(PlaybackControl&) {
  // Only tells whether a port is set; no port is opened in either case.
  if (settings::serialInputPort.get()) {
    LOG_INFO("SerialInput created (stand-in)");
  } else {
    LOG_INFO("SerialInput: no serial-input port configured");
  }
}
void StandInServices::createRFIDReader(PlaybackControl&) { LOG_INFO("RFIDReader created (stand-in)"); }
void StandInServices::loadDisplayArrangement() { LOG_INFO("HBDisplayHelper loadArrangement (stand-in)"); }
void StandInServices::clearFlingoOnPeers() { LOG_INFO("Flingo clearFlingo (stand-in)"); }

}  // namespace oblanto
