#pragma once

#include "media/video/video_view_model.h"
#include "programmatic/vast_services.h"

namespace oblanto {

// What a VAST component shows its creatives with: the player's image and video models.
VastServices vastComponentServices(VideoPlayerMaker makeVideoPlayer);

}  // namespace oblanto
