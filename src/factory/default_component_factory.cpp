/*
 * Turns a content record and its reference into the view model for its kind. A slide's element
 * enters through makeComponentViewModel, which finds its record or builds a minimal one; make then
 * corrects the record, selects the kind and switches on it. The cases take what they need from the
 * record before moving it into the model. Dynamic, vast and viooh elements create inner media
 * themselves, so they receive service structs whose makers carry the factory's video player.
 */
#include "factory/default_component_factory.h"

#include "components/model/component_kind.h"
#include "components/placeholder_view_model.h"
#include "content/model/media_type.h"
#include "factory/vast_component_services.h"
#include "media/application/application_view_model.h"
#include "media/audio/audio_folder_view_model.h"
#include "media/audio/audio_stream_view_model.h"
#include "media/audio/audio_view_model.h"
#include "media/camera/camera_view_model.h"
#include "media/dynamic/dynamic_component_view_model.h"
#include "media/pdf/pdf_view_model.h"
#include "media/playlist/playlist_view_model.h"
#include "media/shared/vlc_stream_player.h"
#include "media/slider/slider_component_view_model.h"
#include "media/stream/stream_view_model.h"
#include "media/video/media_video_player.h"
#include "media/video/pipeline_video_player.h"
#include "media/web/web_view_model.h"
#include "menu/views/component_menu_view_models.h"
#include "menu/views/icon_view_view_model.h"
#include "platform/capture/qt_capture_system.h"
#include "playback/play_control.h"
#include "programmatic/vast_view_model.h"
#include "programmatic/viooh_component_view_model.h"
#include "widgets/calendar/calendar_widget_view_model.h"
#include "widgets/clock/clock_widget_view_model.h"
#include "widgets/keyboard/keyboard_view_model.h"
#include "widgets/line/line_view_model.h"
#include "widgets/qr/qr_code_view_model.h"
#include "widgets/scanner/screen_scanner_view_model.h"
#include "widgets/text/html_text_view_model.h"
#include "widgets/text/text_view_model.h"
#include "widgets/ticker/ticker_view_model.h"
#include "widgets/weather/weather_widget_view_model.h"

namespace oblanto {
namespace {

// A camera's photo on its slide: the picture's bytes, stretched over the photo's frame.
std::unique_ptr<ComponentViewModel> photoModel(std::shared_ptr<ContentType> content, const ContentRef& ref,
                                               PlayControl& control, const QByteArray& bytes) {
  // The picture exists only as bytes, so the model gets neither a URL nor a media folder.
  return std::make_unique<ImageViewModel>(std::move(content), ref, control, std::nullopt, bytes, ContentMode::stretch,
                                          std::nullopt);
}

// A record for an element the slide does not describe further: its kind, name and timing.
std::shared_ptr<ContentType> recordFromRef(const ContentRef& ref) {
  auto content = std::make_shared<ContentType>();
  content->id = ref.id;
  content->params = std::make_shared<ContentParamsType>();
  content->params->name = ref.name;
  content->params->time.start = ref.start;
  content->params->time.delay = static_cast<float>(ref.delay);
  content->params->position.width = 1;
  content->params->position.height = 1;
  // Without an absolute duration both fields keep their defaults. A value of 12.5 gives the type
  // "absolute" and the duration 12.5.
  if (ref.absoluteDuration) {
    content->params->time.durationtype = "absolute";
    content->params->time.duration = static_cast<float>(*ref.absoluteDuration);
  }
  content->data = std::make_shared<DataType>();
  // A kind that matches no keyword becomes a shape, so make still has a type to select from.
  content->data->type = keywordCase<ComponentType>(ref.kind).value_or(ComponentType::shape);
  return content;
}

// The URL of hand-over data, else (also for hand-over data without one) the element's own URL
// when it is one.
std::optional<QUrl> mediaUrl(const ContentType& content) {
  // A handed-over URL wins and is returned without the validity test that the element's own URL
  // has to pass.
  if (content.flingoData() && content.flingoData()->url)
    return QUrl(QString::fromStdString(*content.flingoData()->url));
  if (content.data && content.data->url()) {
    // Strict parsing refuses malformed text instead of repairing it, and the scheme test refuses
    // relative names. "photo.jpg" parses but has no scheme, so the result is none and the model
    // gets no URL from here.
    QUrl u(QString::fromStdString(*content.data->url()), QUrl::StrictMode);
    if (u.isValid() && !u.scheme().isEmpty()) return u;
  }
  return std::nullopt;
}

}  // namespace

// Delegates first, which sets both video makers to the Qt Multimedia player, then replaces the one
// for synchronised videos in the body. The order matters: the delegated constructor would
// otherwise overwrite the replacement.
DefaultComponentFactory::DefaultComponentFactory()
    : DefaultComponentFactory([](const QUrl& url, PlaybackTimers& timers) {
        return sharedVideoPlayer(new MediaVideoPlayer(url, timers));
      }) {
  // A synchronised video has its rate trimmed while it plays: a file of its own plays on a
  // pipeline whose rate changes show every frame once.
  makeSyncedVideoPlayer_ = [](const QUrl& url, PlaybackTimers& timers) -> std::shared_ptr<VideoPlayer> {
    // Both conditions are needed: a remote URL, or a machine where the pipeline is unavailable,
    // falls through to the same player as other videos.
    if (url.isLocalFile() && PipelineVideoPlayer::isAvailable())
      return sharedVideoPlayer(new PipelineVideoPlayer(url, timers));
    return sharedVideoPlayer(new MediaVideoPlayer(url, timers));
  };
}

// One given maker serves plain and synchronised videos alike. The second member copies from the
// first, not from the parameter, which has already been moved from. This relies on
// makeVideoPlayer_ being declared before makeSyncedVideoPlayer_ in the class, since members are
// initialised in order of declaration.
DefaultComponentFactory::DefaultComponentFactory(VideoPlayerMaker makeVideoPlayer)
    : makeVideoPlayer_(std::move(makeVideoPlayer)),
      makeSyncedVideoPlayer_(makeVideoPlayer_),
      makeStreamPlayer_([] { return sharedStreamPlayer(new VlcStreamPlayer()); }),
      captureSystem_(std::make_shared<QtCaptureSystem>()) {}

// Builds the makers for the elements of a dynamic component. Images and documents without a
// content mode are stretched, while a video receives the missing mode as it is. None of these
// models gets a media folder, so the URL is their source.
DynamicComponentViewModel::Services DefaultComponentFactory::dynamicServices(VideoPlayerMaker makeVideoPlayer) {
  DynamicComponentViewModel::Services services;
  services.makeImageModel = [](std::shared_ptr<ContentType> c, const ContentRef& r, PlayControl& ctl, const QUrl& url,
                               std::optional<ContentMode> m) -> std::shared_ptr<ComponentViewModel> {
    return std::make_shared<ImageViewModel>(std::move(c), r, ctl, url, std::nullopt, m.value_or(ContentMode::stretch),
                                            std::nullopt);
  };
  // The closure owns the maker and is not mutable, so the maker stays intact and serves every
  // video made through this service.
  services.makeVideoModel = [makeVideoPlayer = std::move(makeVideoPlayer)](
                                std::shared_ptr<ContentType> c, const ContentRef& r, PlayControl& ctl, const QUrl& url,
                                std::optional<ContentMode> m) -> std::shared_ptr<ComponentViewModel> {
    return std::make_shared<VideoViewModel>(std::move(c), r, ctl, url, m, std::nullopt, makeVideoPlayer);
  };
  // A document of the list shows its first page, turned by hand.
  services.makeDocumentModel = [](std::shared_ptr<ContentType> c, const ContentRef& r, PlayControl& ctl,
                                  const QUrl& url,
                                  std::optional<ContentMode> m) -> std::shared_ptr<ComponentViewModel> {
    // The false turns automatic paging off, and the span from 1 to 1 limits the document to its
    // first page.
    return std::make_shared<PDFViewModel>(std::move(c), r, ctl, url, std::nullopt, m.value_or(ContentMode::stretch),
                                          false, std::vector<PageSpan>{PageSpan{1, 1}}, std::nullopt);
  };
  return services;
}

// The image and video makers follow the same rules as in dynamicServices: a missing mode means
// stretch for an image and is passed on unchanged for a video. There is no document maker here.
VastServices vastComponentServices(VideoPlayerMaker makeVideoPlayer) {
  VastServices services;
  services.makeImageModel = [](std::shared_ptr<ContentType> c, const ContentRef& r, PlayControl& ctl, const QUrl& url,
                               std::optional<ContentMode> m) -> std::shared_ptr<ComponentViewModel> {
    return std::make_shared<ImageViewModel>(std::move(c), r, ctl, url, std::nullopt, m.value_or(ContentMode::stretch),
                                            std::nullopt);
  };
  services.makeVideoModel = [makeVideoPlayer = std::move(makeVideoPlayer)](
                                std::shared_ptr<ContentType> c, const ContentRef& r, PlayControl& ctl, const QUrl& url,
                                std::optional<ContentMode> m) -> std::shared_ptr<ComponentViewModel> {
    return std::make_shared<VideoViewModel>(std::move(c), r, ctl, url, m, std::nullopt, makeVideoPlayer);
  };
  return services;
}

// Takes its image and video makers from the vast services, so a change there applies here too, and
// adds audio and documents.
VioohServices vioohComponentServices(VideoPlayerMaker makeVideoPlayer) {
  VioohServices services;
  const VastServices vast = vastComponentServices(std::move(makeVideoPlayer));
  services.makeImageModel = vast.makeImageModel;
  services.makeVideoModel = vast.makeVideoModel;
  // Sound has no picture to scale, so the content mode is ignored. The model plays the given URL
  // and gets neither a media folder nor a media library.
  services.makeAudioModel = [](std::shared_ptr<ContentType> c, const ContentRef& r, PlayControl& ctl, const QUrl& url,
                               std::optional<ContentMode>) -> std::shared_ptr<ComponentViewModel> {
    return std::make_shared<AudioViewModel>(std::move(c), r, ctl, url, std::nullopt, nullptr);
  };
  services.makeDocumentModel = [](std::shared_ptr<ContentType> c, const ContentRef& r, PlayControl& ctl,
                                  const QUrl& url,
                                  std::optional<ContentMode> m) -> std::shared_ptr<ComponentViewModel> {
    // Unlike the dynamic components' documents, this one turns its pages by itself and has no page
    // span, so it is not held to the first page.
    return std::make_shared<PDFViewModel>(std::move(c), r, ctl, url, std::nullopt, m.value_or(ContentMode::stretch),
                                          true, std::nullopt, std::nullopt);
  };
  return services;
}

// Entry point for the elements of a slide. The record is looked up by the reference's id; when the
// slide has none, a minimal one is built from the reference, so make never receives a null record
// from here. No content mode is given, which leaves the choice to the kind's own rules.
std::unique_ptr<PlaybackComponent> DefaultComponentFactory::makeComponentViewModel(const ContentRef& content,
                                                                                   PlayControl& control,
                                                                                   const PlayNode& slide) {
  std::shared_ptr<ContentType> record = slide.contentElement(content.id);
  if (!record) record = recordFromRef(content);
  return make(std::move(record), content, control, &slide);
}

// Needs a non-null record, as it is dereferenced at once; the slide may be null. A given mode
// matters only to images, videos and documents, and handed-over content overrides it with fit.
std::unique_ptr<ComponentViewModel> DefaultComponentFactory::make(std::shared_ptr<ContentType> content,
                                                                  const ContentRef& ref, PlayControl& control,
                                                                  const PlayNode* slide,
                                                                  std::optional<ContentMode> mode) {
  // Gets the record itself, not a copy, and must run before the kind is selected so that the
  // selection sees the corrections.
  applyKindCorrections(*content);
  ContentRef corrected = ref;
  const ComponentType kind = selectedKind(*content);
  // The reference may still name the kind it came with. The copy takes the keyword of the selected
  // kind, so the model's record and reference agree with the case that made it.
  corrected.kind = std::string(keywordOf(kind));
  // Null when the caller has no slide. The cases then pass no media folder and, where a design
  // size is needed, 1920 by 1080.
  const auto* source = slide;
  switch (kind) {
    case ComponentType::image: {
      // Read now, because the record is moved into the model below.
      std::optional<QUrl> url = mediaUrl(*content);
      std::optional<QByteArray> bytes;
      std::shared_ptr<const void> bytesOwner;
      if (content->flingoData()) {
        if (const auto& shared = content->flingoData()->data) {
          // A view of the record's bytes, kept alive by the model: a picture sent inline is held once.
          bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(shared->data()),
                                          static_cast<qsizetype>(shared->size()));
          // The byte array neither copies nor owns its memory. Without this second owner it would
          // point to freed memory once the record let go of its data.
          bytesOwner = shared;
        }
        // Replaces even a mode the caller gave.
        mode = ContentMode::fit;
      }
      auto mediaFolder = source ? source->mediaFolder() : std::nullopt;
      return std::make_unique<ImageViewModel>(std::move(content), corrected, control, url, bytes,
                                              mode.value_or(ContentMode::stretch), mediaFolder, nullptr,
                                              std::move(bytesOwner));
    }
    case ComponentType::video: {
      auto url = mediaUrl(*content);
      // The mode is settled in order: fit for handed-over content, then the caller's mode, then
      // the element's own fit. If none applies it stays empty and goes to the model that way,
      // whereas an image falls back to stretch.
      if (content->flingoData()) {
        mode = ContentMode::fit;
      } else if (!mode && content->data && content->data->contentfit()) {
        mode = contentModeOf(*content->data->contentfit());  // the element's own fit
      }
      auto mediaFolder = source ? source->mediaFolder() : std::nullopt;
      // An empty sync id means the video plays alone and takes the ordinary player. The reference
      // avoids copying the maker.
      const VideoPlayerMaker& maker = corrected.syncId.empty() ? makeVideoPlayer_ : makeSyncedVideoPlayer_;
      return std::make_unique<VideoViewModel>(std::move(content), corrected, control, std::move(url), mode, mediaFolder,
                                              maker);
    }
    case ComponentType::document: {
      // A document handed over by another screen brings its bytes or URL and is fitted, turned
      // by hand; a slide's own document plays its pages by itself.
      std::optional<QUrl> url;
      // Both stay empty for a slide's own document, which leaves the media folder as its source; a
      // URL in the record itself is not read here as it is for images and videos.
      std::optional<QByteArray> bytes;
      bool autoPlay = true;
      if (content->flingoData()) {
        if (content->flingoData()->url) url = QUrl(QString::fromStdString(*content->flingoData()->url));
        if (content->flingoData()->data) {
          const auto& d = *content->flingoData()->data;
          // This is a full copy, unlike the view made for images, so the model needs no owner for
          // the original bytes.
          bytes = QByteArray(reinterpret_cast<const char*>(d.data()), static_cast<qsizetype>(d.size()));
        }
        mode = ContentMode::fit;
        autoPlay = false;
      }
      auto mediaFolder = source ? source->mediaFolder() : std::nullopt;
      return std::make_unique<PDFViewModel>(std::move(content), corrected, control, std::move(url), std::move(bytes),
                                            mode.value_or(ContentMode::stretch), autoPlay, std::nullopt, mediaFolder);
    }
    case ComponentType::audio: {
      // The file comes from the content's configuration; only handed-over content brings a URL.
      std::optional<QUrl> url;
      if (content->flingoData() && content->flingoData()->url)
        url = QUrl(QString::fromStdString(*content->flingoData()->url));
      auto mediaFolder = source ? source->mediaFolder() : std::nullopt;
      // The library goes in as a plain pointer, so the model takes no share in owning it.
      return std::make_unique<AudioViewModel>(std::move(content), corrected, control, std::move(url), mediaFolder,
                                              control.current().mediaLibrary.get());
    }
    case ComponentType::audiostream: {
      // A stream from a URL, unless the content names another source: then a folder of the
      // media library.
      const auto& audioSource = content->data ? content->data->audiosource() : std::nullopt;
      auto mediaFolder = source ? source->mediaFolder() : std::nullopt;
      // A missing source counts as "url". Any other text, even an unknown one, selects the folder
      // model, which gets the media library in place of a stream player.
      if (!audioSource || *audioSource == "url")
        return std::make_unique<AudioStreamViewModel>(std::move(content), corrected, control, makeStreamPlayer_,
                                                      std::move(mediaFolder));
      return std::make_unique<AudioFolderViewModel>(std::move(content), corrected, control, mediaFolder,
                                                    control.current().mediaLibrary.get());
    }
    case ComponentType::camera:
      // Passes the capture system itself, not a share in its ownership, so the factory's pointer
      // does not protect a model that outlives it. Photos the camera takes are turned into image
      // models by photoModel.
      return std::make_unique<CameraViewModel>(std::move(content), corrected, control, *captureSystem_,
                                               capturePermission_, photoModel);
    case ComponentType::slider:
      return std::make_unique<SliderComponentViewModel>(std::move(content), corrected, control);
    case ComponentType::stream:
      return std::make_unique<StreamViewModel>(std::move(content), corrected, control, makeStreamPlayer_);
    case ComponentType::text:
      // The design size comes from the slide; without one, text is laid out for 1920 by 1080.
      return std::make_unique<TextViewModel>(std::move(content), corrected, control,
                                             source ? source->designWidth() : 1920.0,
                                             source ? source->designHeight() : 1080.0);
    case ComponentType::htmltext:
      return std::make_unique<HTMLTextViewModel>(
          std::move(content), corrected, control, source ? source->designWidth() : 1920.0,
          source ? source->designHeight() : 1080.0, source ? source->mediaFolder() : std::nullopt);
    case ComponentType::qrcode: return std::make_unique<QRCodeViewModel>(std::move(content), corrected, control);
    case ComponentType::line: return std::make_unique<LineViewModel>(std::move(content), corrected, control);
    case ComponentType::clock: return std::make_unique<ClockWidgetViewModel>(std::move(content), corrected, control);
    case ComponentType::ticker:
      return std::make_unique<TickerViewModel>(std::move(content), corrected, control,
                                               source ? source->mediaFolder() : std::nullopt);
    case ComponentType::website: return std::make_unique<WebViewModel>(std::move(content), corrected, control);
    case ComponentType::dynamic: {
      // Inner videos get the ordinary maker, even when this element has a sync id; the same holds
      // for vast and viooh below.
      return std::make_unique<DynamicComponentViewModel>(std::move(content), corrected, control, std::nullopt,
                                                         source ? source->mediaFolder() : std::nullopt,
                                                         dynamicServices(makeVideoPlayer_));
    }
    case ComponentType::vast:
      return std::make_unique<VastViewModel>(std::move(content), corrected, control, std::nullopt, true, std::nullopt,
                                             nullptr, vastComponentServices(makeVideoPlayer_));
    case ComponentType::viooh:
      return std::make_unique<VioohComponentViewModel>(std::move(content), corrected, control, std::nullopt,
                                                       std::nullopt, true, std::nullopt,
                                                       vioohComponentServices(makeVideoPlayer_));
    case ComponentType::playlist: return std::make_unique<PlaylistViewModel>(std::move(content), corrected, control);
    case ComponentType::admanager:
      // An unset maker tests false, and the slot then becomes a placeholder. The maker has to be
      // set before the slot's model is made, since existing models are not replaced.
      if (makeAdManager_) return makeAdManager_(std::move(content), corrected, control);
      return std::make_unique<PlaceholderViewModel>(std::move(content), corrected, control);
    case ComponentType::application: {
      std::optional<std::string> path, arguments;
      bool hidePlayer = true;
      if (content->data) {
        path = content->data->launchPath();
        arguments = content->data->launchArgs();
        // The player is hidden unless the record says otherwise: a missing flag and a missing data
        // block both give true, and only an explicit false keeps it visible.
        hidePlayer = content->data->hide_mediabrowser.value_or(true);
      }
      auto mediaFolder = source ? source->mediaFolder() : std::nullopt;
      return std::make_unique<ApplicationViewModel>(std::move(content), corrected, control, std::move(path),
                                                    std::move(arguments), hidePlayer, std::move(mediaFolder));
    }
    case ComponentType::weather:
      return std::make_unique<WeatherWidgetViewModel>(std::move(content), corrected, control);
    case ComponentType::screenscanner:
      return std::make_unique<ScreenScannerViewModel>(std::move(content), corrected, control);
    case ComponentType::iconview: return std::make_unique<IconViewViewModel>(std::move(content), corrected, control);
    case ComponentType::menubar: return std::make_unique<MenuBarViewModel>(std::move(content), corrected, control);
    case ComponentType::listview: return std::make_unique<ListViewViewModel>(std::move(content), corrected, control);
    case ComponentType::keyboard: return std::make_unique<KeyboardViewModel>(std::move(content), corrected, control);
    case ComponentType::shape:
      // Kinds without a view of their own show the calendar widget when their metadata asks for it.
      if (CalendarWidgetViewModel::isCalendar(*content))
        return std::make_unique<CalendarWidgetViewModel>(std::move(content), corrected, control,
                                                         source ? source->mediaFolder() : std::nullopt);
      // A shape that is no calendar gets the base model, not the placeholder used for kinds
      // without a case. Records built from an unknown kind keyword carry this type too.
      return std::make_unique<ComponentViewModel>(std::move(content), corrected, control);
    default:
      // Kinds without a case land here, including any added later, so they still get a model
      // instead of failing. The calendar test comes first because it reads the record, which the
      // chosen model then takes over.
      if (CalendarWidgetViewModel::isCalendar(*content))
        return std::make_unique<CalendarWidgetViewModel>(std::move(content), corrected, control,
                                                         source ? source->mediaFolder() : std::nullopt);
      return std::make_unique<PlaceholderViewModel>(std::move(content), corrected, control);
  }
}

}  // namespace oblanto
