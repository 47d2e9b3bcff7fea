/*
 * Plays a list of media elements one at a time, taken from a folder, a feed or an advertising app.
 * The constructor starts the preparation; prepared() and play() lead into loadSource(), whose
 * branches fill playlistControl_ and put the ordered result into elements_. refresh() begins the
 * playback, and from then on timer_ calls next(), which steps through show(): it sets index_,
 * swaps the model and starts the timer again. When no step is left, endOfList() finishes the
 * component or, for a continuous one, looks again later. Timer callbacks hold a plain `this`, so a
 * timer must be cancelled before the component goes.
 */
#include "media/dynamic/dynamic_component_view_model.h"

#include <algorithm>
#include <cmath>

#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "components/component_services.h"
#include "components/media_probe.h"
#include "content/model/media_file_data_type.h"
#include "content/model/media_type.h"
#include "content/model/object_key_path.h"
#include "core/network_access_rule.h"
#include "playback/model/custom_rss.h"
#include "playback/model/transition_timing.h"
#include "playback/play_control.h"
#include "playback/view_state.h"

namespace oblanto {
namespace {

constexpr double kDefaultItemDuration = 5.0;
constexpr double kSwipeThreshold = 50;
constexpr double kSkipEmptyAppSeconds = 5.0;
// A feed's server that stays away is asked at most once a minute.
constexpr double kFeedRetryLimitSeconds = 60.0;

// Negative waits become 0, so a time that has already run out gives a timer due at once; 0.5 gives
// 500 ms.
std::chrono::milliseconds millis(double seconds) {
  return std::chrono::milliseconds(std::llround(std::max(0.0, seconds) * 1000));
}

// No fit means fill, while stretch comes back as none. makeElementModel() turns none into stretch
// again for images and videos, but hands it on as none to documents.
std::optional<ContentMode> modeOf(const std::optional<std::string>& fit) {
  if (!fit) return ContentMode::fill;
  const ContentMode mode = contentModeOf(*fit);
  if (mode == ContentMode::stretch) return std::nullopt;  // the video model's stretch
  return mode;
}

// A missing, infinite, NaN, zero or negative duration falls back to 5 s, as the value also sets
// the pace of timers here.
double itemDuration(const ContentType& content) {
  if (content.data && content.data->itemduration() && std::isfinite(*content.data->itemduration()) &&
      *content.data->itemduration() > 0)
    return *content.data->itemduration();
  return kDefaultItemDuration;
}

bool randomOrder(const ContentType& content) { return content.data && content.data->playorder() == "random"; }

QUrl urlOfText(const std::string& text) { return addressFromText(QString::fromStdString(text)); }

}  // namespace

// Setting the model already held, or none over none, emits nothing. After the models A, B, C, D
// and E in turn, leaving_ keeps B, C and D and lets go of its hold on A.
void DynamicComponentController::setModel(std::shared_ptr<ComponentViewModel> model) {
  if (model_ == model) return;
  // A leaving view may still draw the old model during its out-transition.
  if (model_) leaving_.push_back(std::move(model_));
  while (leaving_.size() > 3) leaving_.pop_front();
  model_ = std::move(model);
  emit modelChanged();
}

// The initializer of playlistControl_ reads mediaFolder_, so mediaFolder_ has to stay declared
// before it in the class.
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
      appWatch_([this](AdvertisingAppSource& app) { appStatusChanged(app); }),
      library_(control.current().mediaLibrary) {
  const DataType* data = content->data.get();
  continuous_ = continuous.value_or(data != nullptr && data->continuous.value_or(false));
  if (data != nullptr) {
    pageControllerMode_ = data->pagecontrollermode;
    mode_ = modeOf(data->contentfit());
  } else {
    mode_ = ContentMode::fill;
  }
  // The default probe blocks for up to ten seconds per file. It has to be filled in before
  // sources_ is made below, which is given the function at its construction.
  if (!services_.assetDuration) {
    services_.assetDuration = [](const std::filesystem::path& file) -> std::optional<double> {
      auto shape = probeVideo(QUrl::fromLocalFile(QString::fromStdString(file.string())).toString(),
                              std::chrono::seconds(10));
      return shape ? shape->durationSeconds : std::nullopt;
    };
  }
  sources_ = std::make_unique<DynamicSources>(control.timers(), services_.assetDuration, services_.feedTimeout);
  prepareSource();
}

DynamicComponentViewModel::~DynamicComponentViewModel() {
  appWatch_.disconnect();
  cancel(timer_);
  cancel(skipEmptyApp_);
  cancel(retry_);
}

std::optional<DynamicMediaSource> DynamicComponentViewModel::source() const {
  return element().data ? element().data->dynamicmediasource : std::nullopt;
}

// Clears the id as well as the timer, because the rest of the class takes a set id as a running
// timer. Calling it without a timer does nothing.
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
    files = DynamicSources::folderFiles(library_.get(), element().data->mediaFolder());
  // The kinds of source without folder files pass an empty list, so they too reach prepared() and
  // from there loadSource().
  sources_->readFolder(
      std::move(files), playlistControl_.mediaFolder, playlistControl_.fillseconds,
      [this](DynamicSources::FolderLists lists) { prepared(std::move(lists.first), std::move(lists.second)); });
}

void DynamicComponentViewModel::prepared(std::vector<ComponentPlaylistElementPtr> normal,
                                         std::vector<ComponentPlaylistElementPtr> repeating) {
  preparing_ = false;
  auto& n = playlistControl_.normalElements;
  auto& r = playlistControl_.repeatingElements;
  // The folder is read once, from the constructor; a later play() of a folder source orders these
  // same lists again.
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
      // The lists are emptied before the fetch, so a failed one leaves no elements of the previous
      // feed in them. elements_ is untouched until setElements(), so the old list can stay on
      // screen while the fetch runs.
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
  const std::string address = *text;
  sources_->fetchFeed(
      address, name(),
      [this, address](const CustomRSS& feed) {
        feedRetrySeconds_.reset();
        playlistControl_.loadMediaFiles(feed);
        // The filter has to come before buildElements(), which may start the playback of whatever
        // the list holds.
        DynamicSources::keepAllowedMedia(playlistControl_.normalElements, mediaFolder_, address);
        buildElements();
      },
      [this] {
        reportError();
        // Nothing came. A continuous component keeps its slide, which would stay empty for good
        // without another ask; any other ends as one with an empty list does, and gives its slide
        // back, whose next round asks again.
        if (continuous_) fetchAgainLater();
        else buildElements();
      });
}

void DynamicComponentViewModel::fetchAgainLater() {
  cancel(retry_);
  // With fillseconds at 5 and no success in between, the waits are 5, 10, 20, 40 and then 60 s
  // each time. A feed that arrives, or a new play(), resets the row to its start.
  const double wait = feedRetrySeconds_.value_or(playlistControl_.fillseconds);
  feedRetrySeconds_ = std::min(wait * 2, kFeedRetryLimitSeconds);
  retry_ = control().timers().start(millis(wait), [this] {
    retry_.reset();
    loadSource();
  });
}

void DynamicComponentViewModel::connectApp() {
  const auto& text = element().data->mediaApp();
  if (!text) return;
  auto app = appWatch_.connect(*text, ComponentServices::of(control()).findAdvertisingApp);
  if (!app) return;
  // An app that is ready already is loaded here, since the watch reports only later changes of
  // status.
  if (app->isReady()) loadRemotePlaylist(*app);
  appWatch_.watch();
}

void DynamicComponentViewModel::appStatusChanged(AdvertisingAppSource& app) {
  if (!readyToPlay_) {
    loadRemotePlaylist(app);
    return;
  }
  // A new list while one plays: it starts again at its first element. An app without a playlist
  // leaves the list as it is, which starts again all the same.
  if (auto lists = app.remotePlaylistElements(control().now(), control().timeZone()))
    takeRemotePlaylist(std::move(*lists));
  // A retry still waiting would otherwise put in its own list and step again, over the one that
  // starts here.
  cancel(retry_);
  index_ = 0;
  emit indexChanged();
  showModel();
  animation_->normal()->toggleRefresh();
  tryToStartTimer(std::nullopt);
}

// The second list of the pair is the fallback here, whereas prepared() takes its second list as
// the repeating one. The other two lists are emptied so that nothing from before the new playlist
// is ordered along with it.
void DynamicComponentViewModel::takeRemotePlaylist(RemoteLists lists) {
  playlistControl_.normalElements = std::move(lists.first);
  playlistControl_.fallbackElements = std::move(lists.second);
  playlistControl_.repeatingElements.clear();
  playlistControl_.remainingElements.clear();
  setElements(orderedList());
}

void DynamicComponentViewModel::loadRemotePlaylist(AdvertisingAppSource& app) {
  // An app without a playlist leaves the list as it is: with nothing in it, the app is one with
  // nothing to play.
  if (auto lists = app.remotePlaylistElements(control().now(), control().timeZone()))
    takeRemotePlaylist(std::move(*lists));
  // A wait begun by an earlier empty list must not end a component that may now have something to
  // play; if the list is still empty, the wait starts anew below.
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
  return dynamicPlayOrder(playlistControl_, randomOrder(element()), control().now(), control().timeZone(),
                          control().environment().random);
}

void DynamicComponentViewModel::buildElements() {
  setElements(orderedList());
  if (!elements_.empty()) {
    setReadyToPlay(true);
    // The first start needs three things: a ready list, a view that was shown and no pause.
    // Whichever comes last calls refresh(), be it the list here, shown() or resume().
    if (viewShown_ && !paused()) refresh();
  } else {
    scheduleFinish(true, continuous_);
  }
}

// index_ is left alone, so it can point past the end of a shorter list until the caller sets it;
// currentElement() gives none in that case.
void DynamicComponentViewModel::setElements(std::vector<ComponentPlaylistElementPtr> list) {
  elements_ = std::move(list);
  emit elementsChanged();
}

// Only a play() without a source lowers the flag; a list that turns out empty leaves it as it was.
void DynamicComponentViewModel::setReadyToPlay(bool ready) {
  if (readyToPlay_ == ready) return;
  readyToPlay_ = ready;
  emit readyToPlayChanged();
}

ComponentPlaylistElementPtr DynamicComponentViewModel::currentElement() const {
  if (index_ < 0 || index_ >= static_cast<int>(elements_.size())) return nullptr;
  return elements_[static_cast<std::size_t>(index_)];
}

// Gives none when the element has no file data, its address is refused, its kind has no maker, or
// it is audio. Playback goes on regardless: showModel() then clears the model on screen, and
// tryToStartTimer() still gives the element its time.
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
  // The copied reference carries the component's own start, delay and duration. They are
  // overridden because the element has to start at once and its time is kept by timer_.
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
      // showModel() calls play() on a new model before it pauses it, so the pause is also written
      // into the content the video is made from.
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

// The texts are filed under the component's name: a component "news" sets {"news": {"title": ...,
// "author": ..., "description": ..., "link": ...}}. This happens for an element of any source,
// even one without a model.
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
  // The model is set after play() and pause(), so the view gets it in its final state. A null
  // model is set too and takes the previous element off the controller.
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
  feedRetrySeconds_.reset();
  index_ = 0;
  emit indexChanged();
  // Shows the first element of the list from the round before, if there is one, until the source
  // has loaded; on an empty list this clears the model.
  showModel();
  playlistControl_.lastElement = nullptr;
  playlistControl_.lastListLenght = 0;
  // A play during the preparation loads once the preparation is done (it loads the source then).
  if (preparing_) loadWhenPrepared_ = true;
  else loadSource();
}

// The work is posted rather than done at once, and the component may be gone by the time it runs,
// hence the QPointer. beganPlayback_ is set only here; pause(), resume() and swipeEnded() go by it
// to tell whether there is an element time to keep or continue.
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

double DynamicComponentViewModel::transitionTime() const { return dynamicTransitionSeconds(element().data.get()); }

// Given seconds continue an interrupted element; none gives the current element its full time. A
// previous timer is replaced, so at most one step is pending.
void DynamicComponentViewModel::tryToStartTimer(std::optional<double> seconds) {
  const ComponentPlaylistElementPtr e = currentElement();
  if (!e) {
    LOG_WARNING("no current Element");
    return;
  }
  LOG_INFO("TIMER.....");
  const double interval = seconds.value_or(
      dynamicElementSeconds(e->duration, index_, static_cast<int>(elements_.size()), continuous_, transitionTime()));
  cancel(timer_);
  heldByDrag_.reset();
  // A step made during a pause, by a swipe for example, starts no timer. Its time, say 4.5 s, is
  // put aside for resume() to start.
  if (paused()) {
    remainingTimerTime_ = interval;
    return;
  }
  timer_ = control().timers().start(millis(interval), [this] {
    // The id is dropped first, since the timer has fired and next() normally sets a new one
    // through show().
    timer_.reset();
    next(false);
  });
}

std::optional<TimePoint> DynamicComponentViewModel::timerFireTime() const {
  return timer_ ? control().timers().fireTime(*timer_) : std::nullopt;
}

// `manual` changes only the animation, not which element comes next. The redraw is offered for
// random order alone; a sorted list is stepped through as it stands.
void DynamicComponentViewModel::next(bool manual) {
  if (elements_.empty()) return;  // nothing to step to: the empty list ends by itself
  const TimePoint now = control().now();
  const TimeZone zone = control().timeZone();
  std::function<DynamicElements()> redraw;
  if (randomOrder(element()))
    redraw = [this, now, zone] { return playlistControl_.nextElement(now, zone, control().environment().random); };
  DynamicStep step = dynamicNext(elements_, index_, continuous_, now, zone, redraw);
  // The redrawn list goes in before the index is used, because the index counts in the new list.
  if (step.redrawn) setElements(std::move(*step.redrawn));
  if (step.index) {
    show(*step.index, manual ? Transition::swipeRight : Transition::normal);
    return;
  }
  endOfList();
}

void DynamicComponentViewModel::endOfList() {
  cancel(timer_);
  ViewState* state = viewState();
  // Without a view state the component's own visibility decides. One that is hidden already is not
  // finished a second time.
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
    // An empty list counts as nothing playable too, so the look repeats every fillseconds. Going
    // on without a playable element would lead next() straight back to endOfList().
    if (std::none_of(list.begin(), list.end(), [&](const auto& e) { return e->isPlayable(now, zone); })) {
      scheduleRetry();
      return;
    }
    setElements(std::move(list));
    if (ViewState* s = viewState()) s->setHidden(false);
    // This is the base's play on purpose: the class's own play() would load the source again and
    // start over.
    VolumeViewModel::play();
    // From -1 the step forward begins its search at element 0, so the first element is not passed
    // over.
    index_ = -1;
    next(false);
  });
}

void DynamicComponentViewModel::previous() {
  show(dynamicPrevious(elements_, index_, control().now(), control().timeZone()), Transition::swipeLeft);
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

// Timer steps, swipes, thumbnail taps and the retry all end up here. index_ is set before
// showModel(), which reads it, and the counter is raised before indexChanged, which announces
// both. An index outside the list clears the model and starts no timer.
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

// Called again and again during a drag. The first call notes the seconds left, say 3.2, and
// cancels the timer; later calls find the note and leave it alone.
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
  // The longer axis decides, and a tie counts as vertical. The limits are not symmetric: a dx of
  // exactly 50 does nothing, while exactly -50 steps to the next element.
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
      // The id handed over belongs to the node two levels above the running program; if any link
      // on the way up is absent, nothing is handed over.
      const PlayNode* program = control().current().observableProgram().program();
      const PlayNode* group = program != nullptr ? program->parent() : nullptr;
      const PlayNode* root = group != nullptr ? group->parent() : nullptr;
      const ComponentPlaylistElementPtr e = currentElement();
      if (root != nullptr && e && e->file && e->file->fileData && services.flingo) {
        const std::string cg = root->id();
        const std::string media = e->file->fileData->uuid;
        const MediaTypeEnum type = e->file->fileData->mediatype;
        // The ids are copied because the element may have changed before the posted call runs, and
        // the handler is tested again then for the same reason.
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
  appWatch_.unwatch();
  if (!beganPlayback_) return;
  remainingTimerTime_ = 0;
  // Pausing 2 s into a 4.5 s element keeps 2.5 s. The time must be read before the cancel below,
  // which drops the id.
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
    // The base's resume() has to run first, as tryToStartTimer() starts nothing while paused. With
    // no time left it is passed 0 rather than none, so the next step comes at once instead of
    // after another full element time.
    tryToStartTimer(remainingTimerTime_ > 0 ? remainingTimerTime_ : 0);
    if (ComponentViewModel* shown = controller_->model()) shown->resume();
  } else if (viewShown_ && readyToPlay_) {
    refresh();
  }
  appWatch_.watch();
}

void DynamicComponentViewModel::stop() {
  // A stopped component no longer steps: its timers and the watch of its app end with it.
  appWatch_.unwatch();
  cancel(timer_);
  cancel(skipEmptyApp_);
  cancel(retry_);
  VolumeViewModel::stop();
}

// The stepping ends right away, not after `seconds`; only the base's stop gets the delay.
void DynamicComponentViewModel::stop(double seconds) {
  appWatch_.unwatch();
  cancel(timer_);
  cancel(skipEmptyApp_);
  cancel(retry_);
  VolumeViewModel::stop(seconds);
}

void DynamicComponentViewModel::clearError() {
  VolumeViewModel::clearError();
  if (ViewState* state = viewState()) state->setError(false);
  // A full play(), so the list goes back to its first element and a feed is fetched anew.
  play();
}

// Reaches only the element on screen, and does nothing if there is none or it has no volume. Later
// elements take over the component's volume when makeElementModel() makes them.
void DynamicComponentViewModel::applyVolume(float level) {
  if (auto* sound = dynamic_cast<VolumeViewModel*>(controller_->model())) sound->applyVolume(level);
}

float DynamicComponentViewModel::currentVolume() const {
  if (auto* sound = dynamic_cast<VolumeViewModel*>(controller_->model())) return sound->currentVolume();
  return 0.0f;
}

// An element without a usable preview still gets its entry, so that a place in the strip equals
// the index showElement() expects.
QVariantList DynamicComponentViewModel::menuItems() const {
  QVariantList items;
  for (const auto& e : elements_) {
    QVariantMap item;
    item.insert(QStringLiteral("title"), QString::fromStdString(e->title));
    QUrl preview;
    if (mediaFolder_) {
      if (auto path = e->previewPath(*mediaFolder_)) {
        // Only files directly in the media folder are shown. With the folder "/media",
        // "/media/a.png" passes, while "/media/sub/a.png" and "/media/../a.png" leave the preview
        // empty.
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

// The divisor counts maxIndex + 1 dots and the maxIndex gaps between them, all of one size, within
// 80% of the width. A width of 50 with maxIndex 9 gives 40 / 19, about 2.1; a width of 100 with
// maxIndex 4 gives 8.9, cut to 8. Fewer than two elements draw no dots.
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
  // The type is settled first, as the direction and the easing below depend on it.
  if (!t.type) t.type = animationType::fade;
  if (!t.duration) t.duration = static_cast<float>(kDynamicTransitionSeconds);
  const auto keyword = keywordOf(*t.type);
  // Zooms get the centre even if another direction is configured; other types keep theirs and get
  // the centre only when they have none.
  if (keyword == "zoomout" || keyword == "zoomin" || !t.direction) t.direction = directionType::center;
  // A configured easing is replaced by the default one of the type.
  t.easing = defaultTiming(*t.type);
  return t;
}

}  // namespace

TransitionLook DynamicComponentViewModel::normalIn() const { return TransitionLook(elementTransition(element()), false); }
TransitionLook DynamicComponentViewModel::normalOut() const { return TransitionLook(elementTransition(element()), true); }

}  // namespace oblanto
