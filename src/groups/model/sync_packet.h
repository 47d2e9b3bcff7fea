#pragma once

#include <string>
#include <vector>

#include "groups/model/sync_codec.h"

namespace oblanto {

// What a sender chooses of a message; makeSyncPacket adds the group, the clock and the uuid.
struct SyncPacketFields {
  SyncAction action = SyncMessage::play_composition;
  std::string syncid;
  std::string fromID;
  std::vector<std::string> statusid;
  SyncPlaybackState playbackstate = SyncMessage::playing;
  bool mainLoop = false;
  double timestamp = 0.0;
  double timecode = 0.0;
  double duration = 0.0;
  double playbackrate = 0.0;
};

// The message every sender sends: the fields given, `identifier` the sender's group, `clock` its
// time in seconds since 1970 and `uuid` a fresh upper-case UUID; no unknown fields.
SyncMessage makeSyncPacket(const SyncPacketFields& fields, const std::string& identifier, double clock,
                           const std::string& uuid);

}  // namespace oblanto
