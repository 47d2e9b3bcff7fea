#include "app/stand_in_services.h"

#include "core/logging/log.h"
#include "core/settings/settings.h"
#include "heartbeat/heartbeat_service.h"

namespace oblanto {

StandInServices::StandInServices() = default;
StandInServices::~StandInServices() = default;

void StandInServices::startHeartbeatThread(PlaybackControl&) {
  if (heartbeat_) return;
  heartbeat_ = std::make_unique<heartbeat::HeartbeatService>();
  LOG_INFO("HBThread created and started");
  heartbeat_->start();
}
void StandInServices::createWebService(int port, PlaybackControl&) {
  LOG_INFO("WebService created on port {} (stand-in)", port);
}
void StandInServices::startWebServer() { LOG_INFO("WebService startServer (stand-in)"); }
void StandInServices::createBonjourService(PlaybackControl&) {
  bonjour_ = true;
  LOG_INFO("BonjourService created (stand-in)");
}
void StandInServices::stopBonjourServer() { LOG_INFO("BonjourService stopBonjourServer (stand-in)"); }
void StandInServices::configureAndStartBonjourServer() {
  LOG_INFO("BonjourService configureAndStartBonjourServer (stand-in)");
}
void StandInServices::createSerialInput(PlaybackControl&) {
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
