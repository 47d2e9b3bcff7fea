#pragma once

#include <string>

namespace oblanto {

// What playback asks of the sync controller (master or slave); the sync subsystem implements it.
class SyncController {
 public:
  virtual ~SyncController() = default;
  virtual bool isMaster() const = 0;
  virtual void stop() = 0;
  virtual void restart() = 0;
  // Master only: tells the slaves that playback stops.
  virtual void sendMasterLeave() {}
  // Master only: a manual play or step, to be followed `delay` seconds from now.
  virtual void sendManualSyncPacket(const std::string& /*syncId*/, double /*delay*/) {}
};

}  // namespace oblanto
