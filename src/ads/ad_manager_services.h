#pragma once

#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/model/content_mode.h"
#include "playback/model/play_node.h"
#include "playlist/model/content/content_type.h"

namespace oblanto {

class AdScheduler;
class ComponentViewModel;
class PlayControl;

// Makes the model that shows one ad's media file (content, ref, control, URL, content mode).
using AdMediaModelMaker = std::function<std::shared_ptr<ComponentViewModel>(
    std::shared_ptr<ContentType> content, const ContentRef& ref, PlayControl& control, const QUrl& url,
    std::optional<ContentMode> mode)>;

// What an ad-manager component makes its elements with. The component kinds live above the ad
// schedulers, so the application hands in their makers; a maker left empty makes nothing, and
// the element it would have shown shows nothing.
struct AdManagerServices {
  AdMediaModelMaker makeImageModel;
  AdMediaModelMaker makeVideoModel;
  AdMediaModelMaker makeAudioModel;
  AdMediaModelMaker makeDocumentModel;
  // A nested playlist's model, and the start of one of its programs by id.
  std::function<std::shared_ptr<ComponentViewModel>(std::shared_ptr<ContentType> content, const ContentRef& ref,
                                                    PlayControl& control)>
      makePlaylistModel;
  std::function<void(ComponentViewModel& playlist, const std::string& programId)> playProgram;
  // A VAST component of one ad tag, with what it shows while its ad is not ready.
  std::function<std::shared_ptr<ComponentViewModel>(std::shared_ptr<ContentType> content, const ContentRef& ref,
                                                    PlayControl& control, const QUrl& adTag,
                                                    std::shared_ptr<ComponentViewModel> alternate)>
      makeVastModel;
  // A VIOOH component of one play of the given seconds.
  std::function<std::shared_ptr<ComponentViewModel>(std::shared_ptr<ContentType> content, const ContentRef& ref,
                                                    PlayControl& control, double duration)>
      makeVioohModel;
  // The scheduler of the content group with that folder name; none when it has none.
  std::function<AdScheduler*(const std::string& contentGroup)> findScheduler;
  // Whether announced elements are made ahead (the setting adPreloadingEnabled when empty).
  std::function<bool()> preloading;
};

}  // namespace oblanto
