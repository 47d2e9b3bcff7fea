/*
 * Turns a received datagram into a message or the first reason to refuse it: size, then the tag
 * when a key is given, then decoding, then the bounds on single fields. With a key, bytes that
 * fail the tag are never decoded. Nothing is kept between calls; replayed, clockOff and
 * tooManyPending only get their words here, no check here returns them.
 */
#include "groups/model/sync_limits.h"

#include <cmath>

namespace oblanto {

std::string_view toString(SyncRefusal refusal) {
  switch (refusal) {
    case SyncRefusal::tooLarge: return "datagram too large";
    case SyncRefusal::undecodable: return "not a sync message";
    case SyncRefusal::tooManyIds: return "too many status ids";
    case SyncRefusal::idTooLong: return "id too long";
    case SyncRefusal::badDelay: return "timecode out of range";
    case SyncRefusal::badTag: return "no valid group key tag";
    case SyncRefusal::replayed: return "replayed";
    case SyncRefusal::clockOff: return "clock too far from ours";
    case SyncRefusal::tooManyPending: return "too many actions waiting";
  }
  return "refused";
}

std::optional<SyncRefusal> checkSyncMessage(const SyncMessage& m) {
  // The bound is inclusive: 16 ids pass, 17 are refused.
  if (m.statusid_size() > kMaxSyncStatusIds) return SyncRefusal::tooManyIds;
  auto tooLong = [](const std::string& id) { return id.size() > kMaxSyncIdBytes; };
  if (tooLong(m.syncid()) || tooLong(m.from_id()) || tooLong(m.identifier()) || tooLong(m.uuid()))
    return SyncRefusal::idTooLong;
  for (const std::string& id : m.statusid()) {
    if (tooLong(id)) return SyncRefusal::idTooLong;
  }
  const double t = m.timecode();
  if (!std::isfinite(t)) return SyncRefusal::badDelay;
  // A delay of 3600.0 passes and 3600.5 is refused, while a component_timecode of 7200 passes as a
  // position. Negative values pass for each action.
  if (m.action() != SyncMessage::component_timecode && t > kMaxSyncDelaySeconds) return SyncRefusal::badDelay;
  return std::nullopt;
}

SyncDatagram readSyncDatagram(std::string_view bytes, const SyncGroupKey* key) {
  if (bytes.size() > kMaxSyncDatagramBytes) return {std::nullopt, SyncRefusal::tooLarge};
  if (key != nullptr && !key->verify(bytes)) return {std::nullopt, SyncRefusal::badTag};
  std::optional<SyncMessage> message = decodeSyncMessage(bytes);
  if (!message) return {std::nullopt, SyncRefusal::undecodable};
  if (auto refusal = checkSyncMessage(*message)) return {std::nullopt, refusal};
  return {std::move(message), std::nullopt};
}

}  // namespace oblanto
