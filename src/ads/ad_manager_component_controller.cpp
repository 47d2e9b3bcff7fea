#include "ads/ad_manager_component_controller.h"

#include <algorithm>
#include <utility>

#include "base/settings/settings.h"
#include "playback/play_control.h"
#include "playlist/model/group_type.h"

namespace oblanto {
namespace {

// How long a model that left stays alive for the view that fades it out (0.5 s), with a margin.
constexpr std::chrono::milliseconds kLeavingTime{700};
// How long before the next element's date its view watches the frames, and the most a switch is
// made ahead of its date: a frame takes far less from its preparation to the screen.
constexpr std::chrono::milliseconds kSwitchWatch{250};
// How often a slot looks again for its group's scheduler: the order files are read off the main
// thread, so the first slide can be made before its scheduler is, and a load of the schedulers
// replaces the one a slide that stays on screen follows.
constexpr std::chrono::milliseconds kSchedulerLookAgain{1000};

std::optional<ContentMode> modeOfFit(const std::optional<std::string>& fit) {
  if (!fit) return ContentMode::fill;
  return contentModeOf(*fit);
}

// A position's media file: a path, or an address with a scheme.
std::optional<QUrl> mediaAddress(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  const QString s = QString::fromStdString(*text);
  if (s.startsWith('/')) return QUrl::fromLocalFile(s);
  QUrl url(s, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty()) return QUrl::fromLocalFile(s);
  return url;
}

}  // namespace

AdManagerComponentController::AdManagerComponentController(std::shared_ptr<ContentType> content, ContentRef ref,
                                                           PlayControl& control, AdManagerServices services,
                                                           QObject* parent)
    : QObject(parent),
      content_(std::move(content)),
      ref_(std::move(ref)),
      control_(control),
      services_(std::move(services)),
      mode_(modeOfFit(content_->data ? content_->data->contentfit() : std::nullopt)) {
  // The content group's scheduler is registered under the group's folder name, the id of the
  // tree's root five levels above the element.
  if (auto root = rootFiveLevelsAbove<GroupType>(content_->parent.lock()); root && services_.findScheduler) {
    group_ = root->id;
    findScheduler();
  }
  control_.timers().post([this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) start();
  });
}

void AdManagerComponentController::findScheduler() {
  scheduler_ = group_ ? services_.findScheduler(*group_) : nullptr;
  schedulerAlive_ = scheduler_ ? scheduler_->lifetime() : std::weak_ptr<const bool>();
}

AdManagerComponentController::~AdManagerComponentController() {
  *alive_ = false;
  unlisten();
  for (auto& [model, timer] : leaving_) control_.timers().cancel(timer);
  for (auto& [model, timer] : dropped_) control_.timers().cancel(timer);
  if (switchTimer_) control_.timers().cancel(*switchTimer_);
  if (lookAgainTimer_) control_.timers().cancel(*lookAgainTimer_);
}

QVariantList AdManagerComponentController::preloadModelObjects() const {
  QVariantList out;
  AdScheduler* s = adScheduler();
  if (!s) return out;
  for (const auto& e : s->preloadHandles())
    if (auto found = preloaded_.find(e); found != preloaded_.end())
      out.append(QVariant::fromValue<QObject*>(found->second.get()));
  return out;
}

void AdManagerComponentController::holdForTheView(std::shared_ptr<ComponentViewModel> model) {
  // The view destroys the hidden layer on a later turn of the event loop: it must not outlive
  // its model.
  if (!model || model == model_) return;
  const auto timer = control_.timers().start(kLeavingTime, [this, raw = model.get()] {
    auto it = std::find_if(dropped_.begin(), dropped_.end(), [raw](const auto& d) { return d.first.get() == raw; });
    if (it != dropped_.end()) dropped_.erase(it);
  });
  dropped_.emplace_back(std::move(model), timer);
}

AdScheduler* AdManagerComponentController::adScheduler() const {
  return schedulerAlive_.expired() ? nullptr : scheduler_;
}

void AdManagerComponentController::unlisten() {
  if (AdScheduler* s = adScheduler(); s && listener_) s->removeListener(*listener_);
  listener_.reset();
}

void AdManagerComponentController::start() {
  if (stopped_) return;
  follow(true);
}

void AdManagerComponentController::follow(bool first) {
  bool changed = first;
  if (!adScheduler() && group_) {
    // A scheduler that went took its listener with it: the slot empties, or shows the new one's.
    changed = changed || listener_.has_value();
    listener_.reset();
    findScheduler();
    changed = changed || adScheduler() != nullptr;
  }
  if (changed) updateModel();
  if (group_) {
    lookAgainTimer_ = control_.timers().start(kSchedulerLookAgain, [this, alive = std::weak_ptr<bool>(alive_)] {
      if (!alive.lock()) return;
      lookAgainTimer_.reset();
      if (!stopped_) follow(false);
    });
  }
  AdScheduler* s = adScheduler();
  if (!s || listener_) return;
  const bool preloading = services_.preloading ? services_.preloading() : settings::adPreloadingEnabled.get();
  // Each change is handled on a turn of its own, after the scheduler's step has returned.
  AdScheduler::Listener listener;
  std::weak_ptr<bool> alive = alive_;
  listener.currentChanged = [this, alive] {
    control_.timers().post([this, alive] {
      if (alive.lock()) updateModel();
    });
  };
  if (preloading) {
    listener.preloadChanged = [this, alive] {
      control_.timers().post([this, alive] {
        if (alive.lock()) preload();
      });
    };
  }
  listener_ = s->addListener(std::move(listener));
  if (preloading) preload();
}

void AdManagerComponentController::updateModel() {
  if (stopped_) return;
  AdScheduler* s = adScheduler();
  if (!s || s->data().empty()) {
    publish(nullptr, nullptr);
    return;
  }
  AdScheduler::ElementHandle e = s->currentHandle();
  if (e != shownElement_ || !model_) {
    std::shared_ptr<ComponentViewModel> v;
    if (auto found = preloaded_.find(e); found != preloaded_.end()) {
      v = found->second;
    } else {
      v = makeViewModel(*e);
    }
    publish(e, std::move(v));
  }
  dropStalePreloads();
}

void AdManagerComponentController::publish(AdScheduler::ElementHandle element,
                                           std::shared_ptr<ComponentViewModel> model) {
  if (element == shownElement_ && model == model_) return;
  if (element != shownElement_) ++elementNumber_;
  if (model_ && model_ != model) {
    // The old element is still drawn while the new one comes in: stopped once it has gone.
    std::shared_ptr<ComponentViewModel> old = std::move(model_);
    const auto timer = control_.timers().start(kLeavingTime, [this, raw = old.get()] {
      auto it = std::find_if(leaving_.begin(), leaving_.end(), [raw](const auto& l) { return l.first.get() == raw; });
      if (it == leaving_.end()) return;
      auto leaving = std::move(it->first);
      leaving_.erase(it);
      leaving->stop(0);
    });
    leaving_.emplace_back(std::move(old), timer);
  }
  model_ = std::move(model);
  shownElement_ = std::move(element);
  if (model_) {
    model_->play();
    // A nested program starts when its element is current, never while it is only announced.
    if (shownElement_ && shownElement_->position && shownElement_->position->mediaType == "program" &&
        services_.playProgram)
      services_.playProgram(*model_, shownElement_->position->mediaId);
  }
  emit modelChanged();
  armSwitch();
}

void AdManagerComponentController::preload() {
  if (stopped_) return;
  AdScheduler* s = adScheduler();
  if (!s) return;
  bool added = false;
  for (const auto& e : s->preloadHandles()) {
    if (preloaded_.count(e)) continue;
    // An element that makes no model is tried again with the next change of the list.
    if (auto v = makeViewModel(*e)) {
      preloaded_.emplace(e, std::move(v));
      added = true;
    }
  }
  if (added) emit preloadModelsChanged();
  armSwitch();
}

void AdManagerComponentController::dropStalePreloads() {
  AdScheduler* s = adScheduler();
  const auto announced = s ? s->preloadHandles() : std::vector<AdScheduler::ElementHandle>{};
  bool dropped = false;
  for (auto it = preloaded_.begin(); it != preloaded_.end();) {
    if (std::find(announced.begin(), announced.end(), it->first) != announced.end()) {
      ++it;
      continue;
    }
    holdForTheView(std::move(it->second));
    it = preloaded_.erase(it);
    dropped = true;
  }
  if (dropped) emit preloadModelsChanged();
  armSwitch();
}

ContentRef AdManagerComponentController::refOf(ComponentType kind, const std::string& name) const {
  ContentRef r = ref_;
  r.kind = std::string(keywordOf(kind));
  r.name = name;
  r.start = true;
  r.delay = 0;
  r.absoluteDuration.reset();
  return r;
}

std::shared_ptr<ComponentViewModel> AdManagerComponentController::mediaModel(const OrderPosition& p,
                                                                             const std::string& name) {
  const auto url = mediaAddress(p.url);
  if (!url) return nullptr;
  // Documents and sounds play as what they are, not as films.
  ComponentType kind = ComponentType::video;
  const AdMediaModelMaker* maker = &services_.makeVideoModel;
  if (p.realmediaType == "image") {
    kind = ComponentType::image;
    maker = &services_.makeImageModel;
  } else if (p.realmediaType == "document") {
    kind = ComponentType::document;
    maker = &services_.makeDocumentModel;
  } else if (p.realmediaType == "audio") {
    kind = ComponentType::audio;
    maker = &services_.makeAudioModel;
  }
  if (!*maker) return nullptr;
  return (*maker)(ContentType::derived(*content_, kind, std::nullopt), refOf(kind, name), control_, *url, mode_);
}

std::shared_ptr<ComponentViewModel> AdManagerComponentController::makeViewModel(const AdschedulerElement& element) {
  if (!element.position) return nullptr;
  const OrderPosition& p = *element.position;
  if (p.mediaType == "program") {
    if (!services_.makePlaylistModel) return nullptr;
    return services_.makePlaylistModel(ContentType::derived(*content_, ComponentType::playlist, std::nullopt),
                                       refOf(ComponentType::playlist, p.mediaName), control_);
  }
  if (p.mediaType == "media" || p.preferMediaOverVast) {
    if (p.mediaId == kImageFillId || p.contentgroupId.empty() || !p.url) return nullptr;
    return mediaModel(p, p.mediaName);
  }
  if (p.mediaType == "adtag") {
    if (!p.adtagUrl || !services_.makeVastModel) return nullptr;
    const QUrl tag(QString::fromStdString(*p.adtagUrl), QUrl::StrictMode);
    if (!tag.isValid() || tag.scheme().isEmpty()) return nullptr;
    auto content = ContentType::derived(*content_, ComponentType::vast, std::nullopt);
    content->data->cacheActive = true;
    std::shared_ptr<ComponentViewModel> alternate;
    if (!p.realmediaType.empty() && p.url) {
      alternate = mediaModel(p, std::string());
    } else if (p.alternateFiller) {
      AdschedulerElement filler(p.alternateFiller);
      alternate = makeViewModel(filler);
    }
    return services_.makeVastModel(std::move(content), refOf(ComponentType::vast, p.mediaName), control_, tag,
                                   std::move(alternate));
  }
  if (p.mediaType == "viooh") {
    if (!services_.makeVioohModel) return nullptr;
    return services_.makeVioohModel(ContentType::derived(*content_, ComponentType::viooh, std::nullopt),
                                    refOf(ComponentType::viooh, p.mediaName), control_, p.mediaDuration);
  }
  return nullptr;
}

void AdManagerComponentController::stop(double seconds) {
  stopped_ = true;
  unlisten();
  if (lookAgainTimer_) control_.timers().cancel(*std::exchange(lookAgainTimer_, std::nullopt));
  if (model_) model_->stop(seconds);
  if (preloaded_.empty()) return;
  for (auto& [element, model] : preloaded_) holdForTheView(std::move(model));
  preloaded_.clear();
  emit preloadModelsChanged();
  armSwitch();
}

void AdManagerComponentController::appeared(ComponentViewModel* model) {
  if (!model) return;
  TimePoint start = control_.timers().now();
  // Switched to a frame ahead of its date, the element reaches the screen at that date.
  if (model == model_.get() && shownElement_ && shownElement_->playbackDate && *shownElement_->playbackDate > start &&
      *shownElement_->playbackDate - start <= kSwitchWatch)
    start = *shownElement_->playbackDate;
  model->setStartDate(start);
}

AdScheduler::ElementHandle AdManagerComponentController::nextMadeAhead() const {
  AdScheduler* s = adScheduler();
  if (!s || stopped_) return nullptr;
  const TimePoint shownDate =
      shownElement_ && shownElement_->playbackDate ? *shownElement_->playbackDate : TimePoint::min();
  // The announced elements come in the order of their dates.
  for (const auto& e : s->preloadHandles()) {
    if (e == shownElement_ || !e->playbackDate || *e->playbackDate <= shownDate) continue;
    const auto found = preloaded_.find(e);
    return found != preloaded_.end() && found->second ? e : nullptr;
  }
  return nullptr;
}

void AdManagerComponentController::armSwitch() {
  const AdScheduler::ElementHandle next = nextMadeAhead();
  if (next == armedFor_ && (next || !switchNear_)) return;
  if (switchTimer_) control_.timers().cancel(*switchTimer_);
  switchTimer_.reset();
  armedFor_ = next;
  setSwitchNear(false);
  if (!next) return;
  const auto until = std::chrono::duration_cast<std::chrono::milliseconds>(*next->playbackDate - kSwitchWatch -
                                                                           control_.timers().now());
  switchTimer_ = control_.timers().start(std::max(until, std::chrono::milliseconds(0)), [this] {
    switchTimer_.reset();
    setSwitchNear(true);
  });
}

void AdManagerComponentController::setSwitchNear(bool near) {
  if (switchNear_ == near) return;
  switchNear_ = near;
  emit switchNearChanged();
}

bool AdManagerComponentController::frameStarting(double leadMs, double intervalMs) {
  if (stopped_ || !switchNear_) return false;
  const AdScheduler::ElementHandle next = nextMadeAhead();
  if (!next) return false;
  const double most = static_cast<double>(kSwitchWatch.count());
  const auto ahead = std::chrono::microseconds(
      static_cast<std::int64_t>((std::clamp(leadMs, 0.0, most) + std::clamp(intervalMs, 0.0, most) / 2) * 1000));
  if (control_.timers().now() + ahead < *next->playbackDate) return false;
  publish(next, preloaded_.at(next));
  return true;
}

}  // namespace oblanto
