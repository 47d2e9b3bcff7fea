#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "components/component_model_factory.h"
#include "media/dynamic/dynamic_component_view_model.h"
#include "media/image/image_view_model.h"
#include "media/shared/stream_player.h"
#include "media/video/video_view_model.h"
#include "platform/capture/capture_permission.h"
#include "platform/capture/capture_system.h"
#include "playback/playback_component.h"

namespace oblanto {

// Makes the view model of every component kind: image, video, text and shape have their own models;
// a kind not built yet gets a placeholder that plays for its duration and shows nothing.
class DefaultComponentFactory final : public ComponentModelFactory {
 public:
  // Videos play through Qt Multimedia, and synchronised ones from local files through a GStreamer
  // pipeline of their own, unless another player is given (tests) for all.
  DefaultComponentFactory();
  explicit DefaultComponentFactory(VideoPlayerMaker makeVideoPlayer);
  // Streams play through libVLC unless another player is given (tests).
  void setStreamPlayerMaker(StreamPlayerMaker makeStreamPlayer) { makeStreamPlayer_ = std::move(makeStreamPlayer); }
  // Cameras are the machine's, through Qt Multimedia, unless another system is given (tests).
  void setCaptureSystem(std::shared_ptr<CaptureSystem> system) { captureSystem_ = std::move(system); }

  // Makes the ad slot ("admanager"), whose models live above the component framework; without
  // one the slot is a placeholder.
  using AdManagerMaker = std::function<std::unique_ptr<ComponentViewModel>(
      std::shared_ptr<ContentType> content, const ContentRef& ref, PlayControl& control)>;
  void setAdManagerMaker(AdManagerMaker maker) { makeAdManager_ = std::move(maker); }
  // What videos play through.
  const VideoPlayerMaker& videoPlayerMaker() const { return makeVideoPlayer_; }

  std::unique_ptr<PlaybackComponent> makeComponentViewModel(const ContentRef& content, PlayControl& control,
                                                            const PlayNode& slide) override;

  // The same for a content record, with an optional content mode for media that scale.
  std::unique_ptr<ComponentViewModel> make(std::shared_ptr<ContentType> content, const ContentRef& ref,
                                           PlayControl& control, const PlayNode* slide,
                                           std::optional<ContentMode> mode) override;
  std::unique_ptr<ComponentViewModel> make(std::shared_ptr<ContentType> content, const ContentRef& ref,
                                           PlayControl& control, const PlayNode* slide) {
    return make(std::move(content), ref, control, slide, std::nullopt);
  }

  // What the dynamic components' elements are made with: videos by that player, documents by
  // the PDF model.
  static DynamicComponentViewModel::Services dynamicServices(VideoPlayerMaker makeVideoPlayer);

 private:
  VideoPlayerMaker makeVideoPlayer_;
  VideoPlayerMaker makeSyncedVideoPlayer_;  // for videos with a sync id
  AdManagerMaker makeAdManager_;
  StreamPlayerMaker makeStreamPlayer_;
  std::shared_ptr<CaptureSystem> captureSystem_;
  CapturePermission capturePermission_;
};

}  // namespace oblanto
