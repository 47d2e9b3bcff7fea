/*
 * Builds the table of callbacks with which an ad slot makes its element models, and installs on
 * the component factory a maker for the slots themselves. The table is filled once, when the maker
 * is set, and the maker's closure keeps it for every slot it makes later. Each model callback
 * hands its content on to a new model and returns it as the common ComponentViewModel.
 */
#include "app/ad_manager_models.h"

#include "ads/ad_manager_component_view_model.h"
#include "factory/vast_component_services.h"
#include "media/audio/audio_view_model.h"
#include "media/image/image_view_model.h"
#include "media/pdf/pdf_view_model.h"
#include "media/playlist/playlist_view_model.h"
#include "media/video/video_view_model.h"
#include "playback/play_control.h"
#include "programmatic/vast_view_model.h"
#include "programmatic/viooh_component_view_model.h"

namespace oblanto {

// The factory is only read during the call: the closures hold a copy of its video player maker,
// not a reference to the factory.
AdManagerServices adManagerModels(const DefaultComponentFactory& factory,
                                  std::function<AdScheduler*(const std::string&)> find) {
  AdManagerServices s;
  const VideoPlayerMaker makeVideoPlayer = factory.videoPlayerMaker();
  s.makeImageModel = [](std::shared_ptr<ContentType> c, const ContentRef& r, PlayControl& ctl, const QUrl& url,
                        std::optional<ContentMode> m) -> std::shared_ptr<ComponentViewModel> {
    // A picture without a mode is stretched.
    return std::make_shared<ImageViewModel>(std::move(c), r, ctl, url, std::nullopt, m.value_or(ContentMode::stretch),
                                            std::nullopt);
  };
  s.makeVideoModel = [makeVideoPlayer](std::shared_ptr<ContentType> c, const ContentRef& r, PlayControl& ctl,
                                       const QUrl& url,
                                       std::optional<ContentMode> m) -> std::shared_ptr<ComponentViewModel> {
    // Unlike for pictures and documents, a missing mode is passed on as missing, with no stretch
    // put in its place.
    return std::make_shared<VideoViewModel>(std::move(c), r, ctl, url, m, std::nullopt, makeVideoPlayer);
  };
  s.makeAudioModel = [](std::shared_ptr<ContentType> c, const ContentRef& r, PlayControl& ctl, const QUrl& url,
                        std::optional<ContentMode>) -> std::shared_ptr<ComponentViewModel> {
    // Sound has nothing to scale, so the mode is ignored. The media library is the one current
    // when the model is made, passed as a plain pointer that does not keep it alive.
    return std::make_shared<AudioViewModel>(std::move(c), r, ctl, url, std::nullopt, ctl.current().mediaLibrary.get());
  };
  s.makeDocumentModel = [](std::shared_ptr<ContentType> c, const ContentRef& r, PlayControl& ctl, const QUrl& url,
                           std::optional<ContentMode> m) -> std::shared_ptr<ComponentViewModel> {
    return std::make_shared<PDFViewModel>(std::move(c), r, ctl, url, std::nullopt, m.value_or(ContentMode::stretch),
                                          true, std::nullopt, std::nullopt);
  };
  s.makePlaylistModel = [](std::shared_ptr<ContentType> c, const ContentRef& r,
                           PlayControl& ctl) -> std::shared_ptr<ComponentViewModel> {
    return std::make_shared<PlaylistViewModel>(std::move(c), r, ctl);
  };
  s.playProgram = [](ComponentViewModel& model, const std::string& id) {
    // Any other kind of model fails the cast, and the call then does nothing.
    if (auto* playlist = qobject_cast<PlaylistViewModel*>(&model)) playlist->play(id);
  };
  s.makeVastModel = [makeVideoPlayer](
                        std::shared_ptr<ContentType> c, const ContentRef& r, PlayControl& ctl, const QUrl& tag,
                        std::shared_ptr<ComponentViewModel> alternate) -> std::shared_ptr<ComponentViewModel> {
    // The VAST services are made anew for each model, around the same video player maker.
    return std::make_shared<VastViewModel>(std::move(c), r, ctl, tag, false, false, std::move(alternate),
                                           vastComponentServices(makeVideoPlayer));
  };
  s.makeVioohModel = [makeVideoPlayer](std::shared_ptr<ContentType> c, const ContentRef& r, PlayControl& ctl,
                                       double duration) -> std::shared_ptr<ComponentViewModel> {
    // Missing data or an unset flag counts as not continuous; the content pointer itself must not
    // be null, since it is dereferenced unchecked.
    const bool continuous = c->data && c->data->continuous.value_or(false);
    return std::make_shared<VioohComponentViewModel>(std::move(c), r, ctl, std::nullopt, duration, false, continuous,
                                                     vioohComponentServices(makeVideoPlayer));
  };
  // Whatever `find` captures must stay valid as long as these services can be called.
  s.findScheduler = std::move(find);
  return s;
}

void makeAdSlotsWith(DefaultComponentFactory& factory, std::function<AdScheduler*(const std::string&)> find) {
  // The capture is evaluated here, once, so making a slot does not build the table again.
  factory.setAdManagerMaker([services = adManagerModels(factory, std::move(find))](
                                std::shared_ptr<ContentType> content, const ContentRef& ref,
                                PlayControl& control) -> std::unique_ptr<ComponentViewModel> {
    return std::make_unique<AdManagerComponentViewModel>(std::move(content), ref, control, services);
  });
}

}  // namespace oblanto
