#pragma once

#include "media/video/video_view_model.h"
#include "programmatic/vast_services.h"
#include "programmatic/viooh_component_view_model.h"

namespace oblanto {

// What a VAST component shows its creatives with: the player's image and video models.
VastServices vastComponentServices(VideoPlayerMaker makeVideoPlayer);
// What a VIOOH component shows its creatives with: the player's image, video, audio and document models.
VioohServices vioohComponentServices(VideoPlayerMaker makeVideoPlayer);

}  // namespace oblanto
