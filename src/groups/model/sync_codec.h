#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "groups/model/sync.pb.h"

namespace oblanto {

// The message of every sync datagram, generated from sync.proto.
using SyncMessage = com::kestrune::sync::SyncMessage;
using SyncAction = com::kestrune::sync::SyncMessage::ActionType;
using SyncPlaybackState = com::kestrune::sync::SyncMessage::PlaybackState;

// The binary form peers send: fields 1 to 13 in number order, each only when it differs from its
// default, then the unknown fields as read. A double that compares equal to 0.0 is left out, -0.0
// too (the runtime would write its sign bit; peers do not), NaN is written.
std::string encodeSyncMessage(const SyncMessage& message);

// Why the message cannot go out, none when it can: a string field that is no UTF-8 ("syncid is no
// UTF-8"), which the peers' runtimes refuse as a whole.
std::optional<std::string> syncEncodingError(const SyncMessage& message);

// None for bytes that are no message: malformed varints or lengths, field number 0, a field cut
// short, or a field of 1 to 13 with the wrong wire type. Unknown fields and unnamed enumeration
// numbers are kept and written again by encodeSyncMessage.
std::optional<SyncMessage> decodeSyncMessage(std::string_view bytes);

// All 13 fields and the unknown-field bytes (NaN equals NaN of the same bits).
bool sameSyncMessage(const SyncMessage& a, const SyncMessage& b);

// The proto names of the enumerations ("syncid_status"); the number as text when it has no name.
std::string syncActionName(int action);

}  // namespace oblanto
