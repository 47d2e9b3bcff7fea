/*
 * Builds an outgoing message from the sender's fields plus the identifier, clock and uuid exactly
 * as the caller passes them; none is checked against the receiver's bounds.
 */
#include "groups/model/sync_packet.h"

namespace oblanto {

SyncMessage makeSyncPacket(const SyncPacketFields& f, const std::string& identifier, double clock,
                           const std::string& uuid) {
  SyncMessage m;
  m.set_action(f.action);
  m.set_syncid(f.syncid);
  m.set_from_id(f.fromID);
  // Ids are appended in the given order, duplicates included.
  for (const std::string& id : f.statusid) m.add_statusid(id);
  m.set_playbackstate(f.playbackstate);
  m.set_mainloop(f.mainLoop);
  m.set_timestamp(f.timestamp);
  m.set_timecode(f.timecode);
  m.set_duration(f.duration);
  m.set_playbackrate(f.playbackrate);
  m.set_identifier(identifier);
  m.set_clock(clock);
  m.set_uuid(uuid);
  return m;
}

}  // namespace oblanto
