#include "media/dynamic/dynamic_component_view_model.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "base/text.h"
#include "components/component_services.h"
#include "components/media_probe.h"
#include "content/model/media_file_data_type.h"
#include "content/model/media_type.h"
#include "content/model/object_key_path.h"
#include "core/bounded_fetch.h"
#include "core/network_access_rule.h"
#include "playback/model/custom_rss.h"
#include "playback/model/transition_timing.h"
#include "playback/play_control.h"
#include "playback/view_state.h"

namespace oblanto {
namespace {

constexpr double kDefaultItemDuration = 5.0;
constexpr double kDefaultTransitionSeconds = 0.5;
constexpr double kSwipeThreshold = 50;
constexpr double kSkipEmptyAppSeconds = 5.0;

std::chrono::milliseconds millis(double seconds) {
  return std::chrono::milliseconds(std::llround(std::max(0.0, seconds) * 1000));
}

std::optional<ContentMode> modeOf(const std::optional<std::string>& fit) {
  if (!fit) return ContentMode::fill;
  const ContentMode mode = contentModeOf(*fit);
  if (mode == ContentMode::stretch) return std::nullopt;  // the video model's stretch
  return mode;
}

double itemDuration(const ContentType& content) {
  if (content.data && content.data->itemduration() && std::isfinite(*content.data->itemduration()) &&
      *content.data->itemduration() > 0)
    return *content.data->itemduration();
  return kDefaultItemDuration;
}

bool randomOrder(const ContentType& content) { return content.data && content.data->playorder() == "random"; }

// The files of the first folder with that id in the library: images, videos and documents.
std::vector<std::shared_ptr<MediaFileType>> folderFiles(const MediaType* library, const std::optional<std::string>& id) {
  std::vector<std::shared_ptr<MediaFileType>> out;
  if (library == nullptr || !id) return out;
  for (const auto& index : library->cgFolder) {
    if (!index) continue;
    for (const auto& folder : index->folder) {
      if (!folder || folder->id != *id) continue;
      for (const auto& file : folder->file) {
        if (!file || !file->fileData) continue;
        const MediaTypeEnum kind = file->fileData->mediatype;
        if (kind == MediaTypeEnum::IMAGE || kind == MediaTypeEnum::VIDEO || kind == MediaTypeEnum::PDF)
          out.push_back(file);
      }
      return out;
    }
  }
  return out;
}

QUrl urlOfText(const std::string& text) { return addressFromText(QString::fromStdString(text)); }

// Feed items whose media the network access rule refuses are left out, with one line for the lot.
void keepAllowedMedia(std::vector<ComponentPlaylistElementPtr>& elements,
                      const std::optional<std::filesystem::path>& folder, const std::string& feed) {
  int refused = 0;
  std::string first;
  std::erase_if(elements, [&](const ComponentPlaylistElementPtr& e) {
    if (!e || e->source != DynamicMediaSource::url || !e->file || !e->file->fileData) return false;
    const std::string& address = e->file->fileData->filename;
    if (isMediaAddress(urlOfText(address), folder)) return false;
    if (refused++ == 0) first = address;
    return true;
  });
  if (refused > 0)
    LOG_WARNING("feed {}: {} items left out, their media neither on the web nor in the media folder (first: {})", feed,
                refused, first);
}

}  // namespace

void DynamicComponentController::setModel(std::shared_ptr<ComponentViewModel> model) {
  if (model_ == model) return;
  // A leaving view may still draw the old model during its out-transition.
  if (model_) leaving_.push_back(std::move(model_));
  while (leaving_.size() > 3) leaving_.pop_front();
  model_ = std::move(model);
  emit modelChanged();
}

DynamicComponentViewModel::DynamicComponentViewModel(std::shared_ptr<ContentType> content, ContentRef ref,
                                                     PlayControl& control, std::optional<bool> continuous,
                                                     std::optional<std::filesystem::path> mediaFolder,
                                                     Services services, QObject* parent)
    : VolumeViewModel(content, std::move(ref), control, parent),
      services_(std::move(services)),
      controller_(new DynamicComponentController(this)),
      mediaFolder_(std::move(mediaFolder)),
      animation_(new BaseMainAnimationController(this)),
      playlistControl_(mediaFolder_.value_or(std::filesystem::path()), itemDuration(*content), control.now()),
      library_(control.current().mediaLibrary) {
  const DataType* data = content->data.get();
  continuous_ = continuous.value_or(data != nullptr && data->continuous.value_or(false));
  if (data != nullptr) {
    pageControllerMode_ = data->pagecontrollermode;
    mode_ = modeOf(data->contentfit());
  } else {
    mode_ = ContentMode::fill;
  }
  if (!services_.assetDuration) {
    services_.assetDuration = [](const std::filesystem::path& file) -> std::optional<double> {
      auto shape = probeVideo(QUrl::fromLocalFile(QString::fromStdString(file.string())).toString(),
                              std::chrono::seconds(10));
      return shape ? shape->durationSeconds : std::nullopt;
    };
  }
  prepareSource();
}

DynamicComponentViewModel::~DynamicComponentViewModel() {
  *alive_ = false;
  disconnectApp();
  cancel(timer_);
  cancel(skipEmptyApp_);
  cancel(retry_);
}

std::optional<DynamicMediaSource> DynamicComponentViewModel::source() const {
  return element().data ? element().data->dynamicmediasource : std::nullopt;
}

void DynamicComponentViewModel::cancel(std::optional<PlaybackTimers::Id>& timer) {
  if (timer) control().timers().cancel(*timer);
  timer.reset();
}

void DynamicComponentViewModel::prepareSource() {
  const auto src = source();
  if (!src) return;
  preparing_ = true;
  // The folder's files are read and their video lengths probed on a worker; the lists are taken
  // over on the main thread, where every later change of them happens.
  std::vector<std::shared_ptr<MediaFileType>> files;
  if (*src == DynamicMediaSource::folder || *src == DynamicMediaSource::multi)
    files = folderFiles(library_.get(), element().data->mediaFolder());
  const bool probe = std::any_of(files.begin(), files.end(), [](const auto& f) {
    return f->fileData->mediatype == MediaTypeEnum::VIDEO || f->fileData->mediatype == MediaTypeEnum::AUDIO;
  });
  auto fill = [files, folder = playlistControl_.mediaFolder, seconds = playlistControl_.fillseconds,
               duration = services_.assetDuration](bool probing) {
    ComponentPlaylistController list(folder, seconds);
    list.addMediaFiles(files, probing ? duration : ComponentPlaylistController::AssetDuration{});
    return std::make_pair(std::move(list.normalElements), std::move(list.repeatingElements));
  };
  QPointer<DynamicComponentViewModel> self(this);
  if (!probe) {
    control().timers().post([self, fill] {
      if (!self) return;
      auto [normal, repeating] = fill(false);
      self->prepared(std::move(normal), std::move(repeating));
    });
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  QThreadPool::globalInstance()->start([self, fill, alive] {
    auto lists = fill(true);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, alive, lists = std::move(lists)]() mutable {
          if (alive.expired() || !self) return;
          self->prepared(std::move(lists.first), std::move(lists.second));
        },
        Qt::QueuedConnection);
  });
}

void DynamicComponentViewModel::prepared(std::vector<ComponentPlaylistElementPtr> normal,
                                         std::vector<ComponentPlaylistElementPtr> repeating) {
  preparing_ = false;
  auto& n = playlistControl_.normalElements;
  auto& r = playlistControl_.repeatingElements;
  n.insert(n.end(), normal.begin(), normal.end());
  r.insert(r.end(), repeating.begin(), repeating.end());
  loadWhenPrepared_ = false;
  loadSource();
}

void DynamicComponentViewModel::loadSource() {
  const auto src = source();
  if (!src) return;
  switch (*src) {
    case DynamicMediaSource::folder:
    case DynamicMediaSource::noSource:
      buildElements();
      break;
    case DynamicMediaSource::url:
    case DynamicMediaSource::multi:
      playlistControl_.normalElements.clear();
      playlistControl_.repeatingElements.clear();
      playlistControl_.remainingElements.clear();
      loadFeed();
      break;
    case DynamicMediaSource::app:
      connectApp();
      break;
  }
}

void DynamicComponentViewModel::loadFeed() {
  const auto& text = element().data->mediaFeed();
  if (!text) return;
  const QUrl url = urlOfText(*text);
  if (url.isEmpty()) return;
  FetchLimits limits;
  limits.timeout = services_.feedTimeout;
  QPointer<DynamicComponentViewModel> self(this);
  std::weak_ptr<bool> alive = alive_;
  const std::string address = *text;
  // Each play asks again; only the answer to the latest ask fills the lists, once.
  const std::uint64_t ask = ++feedRequest_;
  boundedFetch(widgetNetworkThread(), url, limits, [self, alive, address, ask](FetchResult result) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, alive, address, ask, result = std::move(result)] {
          if (alive.expired() || !self || ask != self->feedRequest_) return;
          if (!result.body) {
            DDLogCloud("Error parsing remote folder: " + result.error.toStdString(), LogLevel::failure, self->name(),
                       true, false);
            self->reportError();
            return;
          }
          auto feed = CustomRSS::decodeDocument(std::string_view(result.body->constData(), result.body->size()));
          if (!feed) {
            DDLogCloud("Couldn't read feed\u00A0" + address, LogLevel::notice);
            return;
          }
          self->playlistControl_.loadMediaFiles(feed.value());
          keepAllowedMedia(self->playlistControl_.normalElements, self->mediaFolder_, address);
          self->buildElements();
        },
        Qt::QueuedConnection);
  });
}

void DynamicComponentViewModel::connectApp() {
  const auto& text = element().data->mediaApp();
  if (!text) return;
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= text->size()) {
    const std::size_t dot = text->find('.', start);
    const std::string piece = text->substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (!piece.empty()) pieces.push_back(piece);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // "type.name" names the app's type and its name; any other text is the name.
  std::string type = "advertising";
  std::string appName = *text;
  if (pieces.size() == 2) {
    type = pieces[0];
    appName = pieces[1];
  } else if (pieces.size() > 2) {
    DDLogCloud("Invalid app name:\u00A0" + *text, LogLevel::notice);
  }
  if (type != "advertising") DDLogCloud("Not supported type\u00A0" + type, LogLevel::notice);
  // The app named by the whole text, or by the name after its type.
  const auto& find = ComponentServices::of(control()).findAdvertisingApp;
  std::shared_ptr<AdvertisingAppSource> app;
  if (find && !text->empty()) app = find(*text);
  if (!app && find && appName != *text && !appName.empty()) app = find(appName);
  if (!app) {
    DDLogCloud("could not find app for " + *text, LogLevel::notice);
    return;
  }
  if (app_.lock() != app) {
    disconnectApp();
    app_ = app;
  }
  if (app->isReady()) loadRemotePlaylist(*app);
  watchApp();
}

void DynamicComponentViewModel::watchApp() {
  auto app = app_.lock();
  if (!app) return;
  unwatchApp();
  // The app tells of its status on its own thread; the lists are taken here.
  QPointer<DynamicComponentViewModel> self(this);
  std::weak_ptr<bool> alive = alive_;
  appSubscription_ = app->subscribe([self, alive] {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, alive] {
          if (alive.expired() || !self || !self->appSubscription_) return;
          if (auto a = self->app_.lock(); a && a->isReady()) self->appStatusChanged(*a);
        },
        Qt::QueuedConnection);
  });
}

void DynamicComponentViewModel::unwatchApp() {
  if (auto app = app_.lock(); app && appSubscription_) app->unsubscribe(*appSubscription_);
  appSubscription_.reset();
}

void DynamicComponentViewModel::disconnectApp() {
  unwatchApp();
  app_.reset();
}

void DynamicComponentViewModel::appStatusChanged(AdvertisingAppSource& app) {
  if (!readyToPlay_) {
    loadRemotePlaylist(app);
    return;
  }
  auto lists = app.remotePlaylistElements(control().now(), control().timeZone());
  if (!lists) return;
  takeRemotePlaylist(std::move(*lists));
  // A new list while one plays: it starts again at its first element.
  cancel(retry_);
  index_ = 0;
  emit indexChanged();
  showModel();
  animation_->normal()->toggleRefresh();
  tryToStartTimer(std::nullopt);
}

void DynamicComponentViewModel::takeRemotePlaylist(RemoteLists lists) {
  playlistControl_.normalElements = std::move(lists.first);
  playlistControl_.fallbackElements = std::move(lists.second);
  playlistControl_.repeatingElements.clear();
  playlistControl_.remainingElements.clear();
  setElements(orderedList());
}

void DynamicComponentViewModel::loadRemotePlaylist(AdvertisingAppSource& app) {
  auto lists = app.remotePlaylistElements(control().now(), control().timeZone());
  if (!lists) return;
  takeRemotePlaylist(std::move(*lists));
  cancel(skipEmptyApp_);
  if (!elements_.empty()) {
    setReadyToPlay(true);
    if (viewShown_ && !paused()) refresh();
    return;
  }
  // An app with nothing to play gives its slide back after a short wait; a continuous component
  // waits for the app's next list instead.
  if (continuous_) return;
  skipEmptyApp_ = control().timers().start(millis(kSkipEmptyAppSeconds), [this] {
    skipEmptyApp_.reset();
    scheduleFinish(false, false);
  });
}

std::vector<ComponentPlaylistElementPtr> DynamicComponentViewModel::orderedList() {
  std::vector<ComponentPlaylistElementPtr> list;
  const TimePoint now = control().now();
  const TimeZone zone = control().timeZone();
  if (randomOrder(element())) return playlistControl_.nextElement(now, zone, control().environment().random);
  list = playlistControl_.currentElement(now, zone);
  auto key = [](const ComponentPlaylistElementPtr& e) {
    return e && e->file && e->file->fileData ? lowerAscii(e->file->fileData->originalname) : std::string();
  };
  std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
  return list;
}

void DynamicComponentViewModel::buildElements() {
  setElements(orderedList());
  if (!elements_.empty()) {
    setReadyToPlay(true);
    if (viewShown_ && !paused()) refresh();
  } else {
    scheduleFinish(true, continuous_);
  }
}

void DynamicComponentViewModel::setElements(std::vector<ComponentPlaylistElementPtr> list) {
  elements_ = std::move(list);
  emit elementsChanged();
}

void DynamicComponentViewModel::setReadyToPlay(bool ready) {
  if (readyToPlay_ == ready) return;
  readyToPlay_ = ready;
  emit readyToPlayChanged();
}

ComponentPlaylistElementPtr DynamicComponentViewModel::currentElement() const {
  if (index_ < 0 || index_ >= static_cast<int>(elements_.size())) return nullptr;
  return elements_[static_cast<std::size_t>(index_)];
}

std::shared_ptr<ComponentViewModel> DynamicComponentViewModel::makeElementModel() const {
  const ComponentPlaylistElementPtr e = currentElement();
  if (!e || !e->file || !e->file->fileData) return nullptr;
  const MediaFileDataType& data = *e->file->fileData;
  QUrl url;
  if (e->source == DynamicMediaSource::url) {
    url = urlOfText(data.filename);
    if (!isMediaAddress(url, mediaFolder_)) return nullptr;
  } else if (e->source == DynamicMediaSource::app) {
    url = e->local ? QUrl::fromLocalFile(QString::fromStdString(data.filename)) : urlOfText(data.filename);
    // An app's item played from where it is, as a feed's: only from the web.
    if (!e->local && !isWebAddress(url)) return nullptr;
  } else if (mediaFolder_ && isSafeFolderName(data.filename)) {
    // A file of the folder is one name inside it: "../x" or "a/b" opens nothing.
    url = QUrl::fromLocalFile(QString::fromStdString((*mediaFolder_ / data.filename).string()));
  }
  if (url.isEmpty()) return nullptr;

  ContentRef ref = content();
  ref.name = data.originalname;
  ref.start = true;
  ref.delay = 0;
  ref.absoluteDuration.reset();
  // The element sounds at the component's volume as it is now (a remote may have set it).
  const std::optional<float> volume = this->volume();
  std::shared_ptr<ComponentViewModel> model;
  switch (data.mediatype) {
    case MediaTypeEnum::IMAGE: {
      auto c = ContentType::derived(element(), ComponentType::image, volume);
      ref.kind = "image";
      if (!services_.makeImageModel) return nullptr;
      model = services_.makeImageModel(std::move(c), ref, control(), url, mode_.value_or(ContentMode::stretch));
      break;
    }
    case MediaTypeEnum::VIDEO: {
      auto c = ContentType::derived(element(), ComponentType::video, volume);
      c->data->startpaused = paused();
      ref.kind = "video";
      if (!services_.makeVideoModel) return nullptr;
      model = services_.makeVideoModel(std::move(c), ref, control(), url,
                                       mode_ ? mode_ : std::optional(ContentMode::stretch));
      break;
    }
    case MediaTypeEnum::PDF: {
      if (!services_.makeDocumentModel) return nullptr;
      auto c = ContentType::derived(element(), ComponentType::document, volume);
      ref.kind = "document";
      model = services_.makeDocumentModel(std::move(c), ref, control(), url, mode_);
      break;
    }
    case MediaTypeEnum::AUDIO:
    case MediaTypeEnum::NONE:
      return nullptr;
  }
  return model;
}

void DynamicComponentViewModel::publishFeedItem(const ComponentPlaylistElement& e) {
  nlohmann::json texts = {{"title", e.title}, {"author", e.author}, {"description", e.description}, {"link", e.link}};
  control().setState(nlohmann::json{{name(), std::move(texts)}});
}

void DynamicComponentViewModel::showModel() {
  auto model = makeElementModel();
  // The element plays as part of this component: shown at once, paused with it.
  if (model) {
    model->play();
    if (paused()) model->pause(true);
  }
  controller_->setModel(std::move(model));
  if (auto e = currentElement()) publishFeedItem(*e);
}

void DynamicComponentViewModel::play() {
  VolumeViewModel::play();
  if (!source()) {
    setReadyToPlay(false);
    DDLogCloud("PLAY command on component without a media souce", LogLevel::notice);
    return;
  }
  cancel(retry_);
  index_ = 0;
  emit indexChanged();
  showModel();
  playlistControl_.lastElement = nullptr;
  playlistControl_.lastListLenght = 0;
  // A play during the preparation loads once the preparation is done (it loads the source then).
  if (preparing_) loadWhenPrepared_ = true;
  else loadSource();
}

void DynamicComponentViewModel::refresh() {
  QPointer<DynamicComponentViewModel> self(this);
  control().timers().post([self] {
    if (!self) return;
    self->beganPlayback_ = true;
    self->showModel();
    self->animation_->normal()->toggleRefresh(false);
    self->tryToStartTimer(std::nullopt);
  });
}

double DynamicComponentViewModel::transitionTime() const {
  const DataType* data = element().data.get();
  if (data == nullptr || !data->transition()) return kDefaultTransitionSeconds;
  if (data->transition()->type && *data->transition()->type == animationType::noAnimation) return 0;
  const auto d = data->transition()->duration;
  return d && std::isfinite(*d) ? *d : kDefaultTransitionSeconds;
}

void DynamicComponentViewModel::tryToStartTimer(std::optional<double> seconds) {
  const ComponentPlaylistElementPtr e = currentElement();
  if (!e) {
    LOG_WARNING("no current Element");
    return;
  }
  LOG_INFO("TIMER.....");
  double d = e->duration;
  if (index_ < static_cast<int>(elements_.size()) - 1 || continuous_) d -= transitionTime();
  const double interval = seconds.value_or(d);
  cancel(timer_);
  heldByDrag_.reset();
  if (paused()) {
    remainingTimerTime_ = interval;
    return;
  }
  timer_ = control().timers().start(millis(interval), [this] {
    timer_.reset();
    next(false);
  });
}

std::optional<TimePoint> DynamicComponentViewModel::timerFireTime() const {
  return timer_ ? control().timers().fireTime(*timer_) : std::nullopt;
}

void DynamicComponentViewModel::next(bool manual) {
  if (elements_.empty()) return;  // nothing to step to: the empty list ends by itself
  const TimePoint now = control().now();
  const TimeZone zone = control().timeZone();
  // The list may be empty or replaced since the index was set: it is never read outside.
  int count = static_cast<int>(elements_.size());
  int i = std::clamp(index_, -1, std::max(count - 1, -1));
  bool wrapped = false;
  while (count > 0) {
    const int last = count - 1;
    if (i >= last) {
      if (wrapped || !continuous_) break;
      if (randomOrder(element())) {
        setElements(playlistControl_.nextElement(now, zone, control().environment().random));
        count = static_cast<int>(elements_.size());
        if (count == 0) break;
      }
      i = 0;
      wrapped = true;
    } else {
      ++i;
    }
    if (elements_[static_cast<std::size_t>(i)]->isPlayable(now, zone)) {
      show(i, manual ? Transition::swipeRight : Transition::normal);
      return;
    }
  }
  endOfList();
}

void DynamicComponentViewModel::endOfList() {
  cancel(timer_);
  ViewState* state = viewState();
  const bool hidden = state != nullptr ? state->hidden() : !isVisible();
  if (!hidden) scheduleFinish(false, continuous_);
  index_ = 0;
  emit indexChanged();
  showModel();
  // A continuous list whose elements are all out of their time would stay hidden for good: it
  // looks again after an element's time and shows itself again once one plays.
  if (continuous_ && !elements_.empty()) scheduleRetry();
}

void DynamicComponentViewModel::scheduleRetry() {
  cancel(retry_);
  retry_ = control().timers().start(millis(playlistControl_.fillseconds), [this] {
    retry_.reset();
    std::vector<ComponentPlaylistElementPtr> list = orderedList();
    const TimePoint now = control().now();
    const TimeZone zone = control().timeZone();
    if (std::none_of(list.begin(), list.end(), [&](const auto& e) { return e->isPlayable(now, zone); })) {
      scheduleRetry();
      return;
    }
    setElements(std::move(list));
    if (ViewState* s = viewState()) s->setHidden(false);
    VolumeViewModel::play();
    index_ = -1;
    next(false);
  });
}

void DynamicComponentViewModel::previous() {
  const TimePoint now = control().now();
  const TimeZone zone = control().timeZone();
  const int count = static_cast<int>(elements_.size());
  int i = std::clamp(index_, -1, count);
  bool wrapped = false;
  while (true) {
    if (count == 0) {
      i = -1;
      break;
    }
    if (i < 1) {
      if (wrapped) {
        i = -1;
        break;
      }
      i = count;
      wrapped = true;
    }
    --i;
    if (elements_[static_cast<std::size_t>(i)]->isPlayable(now, zone)) break;
  }
  show(i, Transition::swipeLeft);
}

AnimationController* DynamicComponentViewModel::animationFor(Transition transition) {
  switch (transition) {
    case Transition::swipeLeft:
      return animation_->swipeLeft();
    case Transition::swipeRight:
      return animation_->swipeRight();
    case Transition::normal:
      break;
  }
  return animation_->normal();
}

void DynamicComponentViewModel::show(int index, Transition transition) {
  cancel(retry_);
  index_ = index;
  ++transitionCounter_;
  emit indexChanged();
  showModel();
  animationFor(transition)->toggleRefresh();
  tryToStartTimer(std::nullopt);
}

void DynamicComponentViewModel::shown() {
  if (viewShown_) return;
  viewShown_ = true;
  if (readyToPlay_ && !paused()) refresh();
}

void DynamicComponentViewModel::dragChanged() {
  // The element does not move on while a finger is down.
  if (!heldByDrag_ && timer_) {
    const auto fire = control().timers().fireTime(*timer_);
    heldByDrag_ = fire ? std::chrono::duration<double>(*fire - control().now()).count() : 0.0;
  }
  cancel(timer_);
}

void DynamicComponentViewModel::swipeEnded(double dx, double dy) {
  const std::optional<double> held = heldByDrag_;
  heldByDrag_.reset();
  bool stepped = false;
  if (std::abs(dy) < std::abs(dx)) {
    if (dx > kSwipeThreshold) {
      previous();
      stepped = true;
    } else if (dx <= -kSwipeThreshold) {
      cancel(timer_);
      next(true);
      stepped = true;
    }
  } else {
    ComponentServices& services = ComponentServices::of(control());
    if (dy > kSwipeThreshold) {
      if (settings::enableFlingoSelection.get() && services.setFlingoSettingsEnabled)
        services.setFlingoSettingsEnabled(true);
    } else if (dy <= -kSwipeThreshold) {
      const PlayNode* program = control().current().observableProgram().program();
      const PlayNode* group = program != nullptr ? program->parent() : nullptr;
      const PlayNode* root = group != nullptr ? group->parent() : nullptr;
      const ComponentPlaylistElementPtr e = currentElement();
      if (root != nullptr && e && e->file && e->file->fileData && services.flingo) {
        const std::string cg = root->id();
        const std::string media = e->file->fileData->uuid;
        const MediaTypeEnum type = e->file->fileData->mediatype;
        control().timers().post([&services, cg, media, type] {
          if (services.flingo) services.flingo(cg, media, type);
        });
      }
      if (services.setFlingoSettingsEnabled) services.setFlingoSettingsEnabled(false);
    }
  }
  // A drag that did not step leaves the element where it was: its time runs on.
  if (!stepped && beganPlayback_ && !timer_ && currentElement()) tryToStartTimer(held);
}

void DynamicComponentViewModel::pause(bool external) {
  VolumeViewModel::pause(external);
  // A paused component takes no new list of its app; its resume asks again.
  unwatchApp();
  if (!beganPlayback_) return;
  remainingTimerTime_ = 0;
  if (timer_) {
    if (auto fire = control().timers().fireTime(*timer_))
      remainingTimerTime_ = std::chrono::duration<double>(*fire - control().now()).count();
  }
  cancel(timer_);
  if (ComponentViewModel* shown = controller_->model()) shown->pause(true);
}

void DynamicComponentViewModel::resume() {
  VolumeViewModel::resume();
  if (beganPlayback_) {
    tryToStartTimer(remainingTimerTime_ > 0 ? remainingTimerTime_ : 0);
    if (ComponentViewModel* shown = controller_->model()) shown->resume();
  } else if (viewShown_ && readyToPlay_) {
    refresh();
  }
  watchApp();
}

void DynamicComponentViewModel::stop() {
  // A stopped component no longer steps: its timers and the watch of its app end with it.
  unwatchApp();
  cancel(timer_);
  cancel(skipEmptyApp_);
  cancel(retry_);
  VolumeViewModel::stop();
}

void DynamicComponentViewModel::stop(double seconds) {
  unwatchApp();
  cancel(timer_);
  cancel(skipEmptyApp_);
  cancel(retry_);
  VolumeViewModel::stop(seconds);
}

void DynamicComponentViewModel::clearError() {
  VolumeViewModel::clearError();
  if (ViewState* state = viewState()) state->setError(false);
  play();
}

void DynamicComponentViewModel::applyVolume(float level) {
  if (auto* sound = dynamic_cast<VolumeViewModel*>(controller_->model())) sound->applyVolume(level);
}

float DynamicComponentViewModel::currentVolume() const {
  if (auto* sound = dynamic_cast<VolumeViewModel*>(controller_->model())) return sound->currentVolume();
  return 0.0f;
}

QVariantList DynamicComponentViewModel::menuItems() const {
  QVariantList items;
  for (const auto& e : elements_) {
    QVariantMap item;
    item.insert(QStringLiteral("title"), QString::fromStdString(e->title));
    QUrl preview;
    if (mediaFolder_) {
      if (auto path = e->previewPath(*mediaFolder_)) {
        if (path->lexically_normal().parent_path() == mediaFolder_->lexically_normal())
          preview = QUrl::fromLocalFile(QString::fromStdString(path->string()));
      }
    }
    item.insert(QStringLiteral("preview"), preview);
    items.push_back(item);
  }
  return items;
}

QString DynamicComponentViewModel::pageControllerModeText() const {
  return QString::fromUtf8(keywordOf(pageControllerMode_).data(),
                           static_cast<qsizetype>(keywordOf(pageControllerMode_).size()));
}

double DynamicComponentViewModel::pageDotSize(double width, int maxIndex) {
  if (maxIndex < 1) return 0;
  return std::min(0.8 * width / (2.0 * maxIndex + 1), 8.0);
}

bool DynamicComponentViewModel::controls() const { return element().data && element().data->controls; }

namespace {

// The configured transition with the view's defaults: a fade, 0.5 s; zooms from the centre.
std::optional<TransitionType> elementTransition(const ContentType& content) {
  TransitionType t;
  if (content.data && content.data->transition()) t = *content.data->transition();
  if (!t.type) t.type = animationType::fade;
  if (!t.duration) t.duration = static_cast<float>(kDefaultTransitionSeconds);
  const auto keyword = keywordOf(*t.type);
  if (keyword == "zoomout" || keyword == "zoomin" || !t.direction) t.direction = directionType::center;
  t.easing = defaultTiming(*t.type);
  return t;
}

}  // namespace

TransitionLook DynamicComponentViewModel::normalIn() const { return TransitionLook(elementTransition(element()), false); }
TransitionLook DynamicComponentViewModel::normalOut() const { return TransitionLook(elementTransition(element()), true); }

}  // namespace oblanto
