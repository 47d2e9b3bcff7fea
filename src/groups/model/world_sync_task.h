#pragma once

#include <nlohmann/json.hpp>

#include "groups/model/sync_codec.h"

namespace oblanto {

// The dictionary form of a message, one task of the world-sync document: exactly the 12 keys
// "action", "syncid", "timestamp", "timecode", "fromID", "statusid", "clock", "playbackrate",
// "duration", "playbackstate", "mainLoop", "uuid", each present even at its default; no
// identifier, no unknown fields.
nlohmann::json makeWorldSyncTask(const SyncMessage& message);

// The message of such a dictionary: a key that is missing or holds a value of another type keeps
// the default; a whole JSON number counts where a double is expected (a writer may write 0.0 as
// 0). Other keys are ignored. Anything but an object gives the default message.
SyncMessage parseWorldSyncTask(const nlohmann::json& task);

}  // namespace oblanto
