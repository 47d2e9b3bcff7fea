#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "groups/model/sync_codec.h"
#include "groups/model/sync_group_key.h"

namespace oblanto {

// What a receiver refuses before a message reaches playback: a master sends far less, so a
// message past these bounds is junk or an attack, and none of it may make playback wait for hours
// or search with megabytes of ids.
inline constexpr std::size_t kMaxSyncDatagramBytes = 8 * 1024;
inline constexpr int kMaxSyncStatusIds = 16;
inline constexpr std::size_t kMaxSyncIdBytes = 256;
inline constexpr double kMaxSyncDelaySeconds = 3600.0;

enum class SyncRefusal {
  tooLarge,        // datagram over kMaxSyncDatagramBytes
  undecodable,     // not a message of the schema
  tooManyIds,      // statusid longer than kMaxSyncStatusIds
  idTooLong,       // syncid, fromID, identifier, uuid or a statusid entry over kMaxSyncIdBytes
  badDelay,        // timecode NaN, infinite or above kMaxSyncDelaySeconds where it is a delay
  badTag,          // the group has a key and the datagram carries no valid tag
  replayed,        // signed, but its uuid was taken within the replay window (or it has none)
  clockOff,        // signed, but its clock is further from ours than the replay window
  tooManyPending,  // the receiver has as many actions waiting as it takes
};

// "datagram too large", ...: the words of the receiver's log line.
std::string_view toString(SyncRefusal refusal);

// Why a decoded message is refused, none when it may be applied. The timecode of
// component_timecode is a video position, held only to being finite and not negative-infinite.
std::optional<SyncRefusal> checkSyncMessage(const SyncMessage& message);

// Decodes a datagram within the bounds above; with a group key, only one whose tag is valid.
struct SyncDatagram {
  std::optional<SyncMessage> message;
  std::optional<SyncRefusal> refusal;  // set exactly when message is not
};
SyncDatagram readSyncDatagram(std::string_view bytes, const SyncGroupKey* key = nullptr);

}  // namespace oblanto
