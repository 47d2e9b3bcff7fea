#pragma once

// The playlist model's level and end behaviour, under the names the walk uses.

#include "playlist/model/playlist_level.h"
#include "playlist/model/time_type.h"

namespace oblanto {

using playlist::PlaylistLevel;
using playlist::PlaybackType;
using playlist::rawValue;

}  // namespace oblanto
