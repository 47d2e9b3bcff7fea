#include "programmatic/vast_view_model.h"

#include "base/logging/cloud_log.h"
#include "components/model/endpoint_template.h"
#include "core/main_thread.h"
#include "core/network_access_rule.h"
#include "playback/play_control.h"
#include "playback/view_state.h"
#include "playlist/model/group_type.h"
#include "playlist/model/setting_type.h"

namespace oblanto {

void MainVastController::setModel(std::shared_ptr<ComponentViewModel> model) {
  if (model_ == model) return;
  // A leaving view may still draw the old model while it goes.
  if (model_) leaving_.push_back(std::move(model_));
  while (leaving_.size() > 3) leaving_.pop_front();
  model_ = std::move(model);
  emit modelChanged();
}

std::optional<ContentMode> VastViewModel::modeOf(const std::optional<std::string>& contentfit) {
  if (!contentfit || *contentfit == "cover") return ContentMode::fill;
  if (*contentfit == "fit" || *contentfit == "contain") return ContentMode::fit;
  if (*contentfit == "stretch") return std::nullopt;
  return ContentMode::fill;
}

VastViewModel::VastViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                             std::optional<QUrl> url, bool original, std::optional<bool> continuous,
                             std::shared_ptr<ComponentViewModel> alternateModel, VastServices services, VastChain chain,
                             QObject* parent)
    : ComponentViewModel(std::move(content), std::move(ref), control, parent),
      controller_(new MainVastController(this)),
      original_(original),
      services_(services.completed()),
      chain_(std::move(chain)),
      alternateModel_(std::move(alternateModel)) {
  const DataType* data = element().data.get();
  mode_ = modeOf(data ? data->contentfit() : std::nullopt);
  if (auto entry = referenceResolutionEntry(element().parent.lock().get(), true)) size_ = {entry->width, entry->height};
  continuous_ = continuous ? *continuous : (data && data->continuous.value_or(false));

  std::optional<std::string> tag;
  if (url) tag = url->toString().toStdString();
  else if (data && data->url()) tag = data->url();
  if (tag) {
    // The player's own tags may take template data, into the path and query only: the data never
    // picks the host. A document's tags are fetched as written.
    if (chain_.depth == 0 && tag->find("{{") != std::string::npos) {
      const EndpointAddress rendered = renderEndpointAddress(*tag, mustacheData());
      if (!rendered.refusal.empty()) {
        DDLogCloud("VAST: ad tag refused: " + rendered.refusal, LogLevel::notice);
        tag.reset();
      } else {
        tag = rendered.url;
      }
    }
    if (tag) {
      const QUrl parsed = addressFromText(QString::fromStdString(*tag));
      if (parsed.isValid()) url_ = parsed;
    }
  }
  current_ = makeController();
  current_->load();
}

VastViewModel::~VastViewModel() {
  if (current_) current_->flushNoticeTimers();
  QObject::disconnect(readyToPlayObserver_);
  QObject::disconnect(endOfPlaybackObserver_);
  QObject::disconnect(nestedShownObserver_);
  QObject::disconnect(nestedFailureObserver_);
  QObject::disconnect(onScreenObserver_);
  cancelElementTimers();
  if (finishTimer_) control().timers().cancel(*finishTimer_);
  if (current_) current_->cancelRetry();
  if (next_) next_->cancelRetry();
}

std::shared_ptr<VastDataController> VastViewModel::makeController() const {
  return std::make_shared<VastDataController>(url_, std::make_shared<ContentType>(element()), content(), control(),
                                              mode_, continuous_, size_, chain_, services_);
}

void VastViewModel::setSlideModel(SlideViewModel* slide) {
  ComponentViewModel::setSlideModel(slide);
  QObject::disconnect(onScreenObserver_);
  if (slide == nullptr || !slide->madeAheadOfUnknownChange() || slide->isShown() || visible_ ||
      current_->readytoPlay() || current_->failedToLoad())
    return;
  // The slide before this one has no end: the change may come in an hour, or never (a continuous
  // ad on a slide of its own is followed by a copy of that slide). Asked for now, the ad would be
  // fetched for nothing, or be stale when it plays. The first controller's request is still
  // queued: it goes with that controller, unasked.
  if (!loadHeldBack_) current_ = makeController();
  loadHeldBack_ = true;
  onScreenObserver_ = connect(slide, &SlideViewModel::cameOnScreen, this, &VastViewModel::loadHeldBack);
}

void VastViewModel::loadHeldBack() {
  QObject::disconnect(onScreenObserver_);
  if (!loadHeldBack_) return;
  loadHeldBack_ = false;
  current_->load();
}

void VastViewModel::stop(double seconds) {
  // The shown creative ends here: what is due within a second still goes out, nothing follows.
  stopped_ = true;
  cancelElementTimers();
  if (current_) {
    current_->flushNoticeTimers();
    current_->cancelRetry();
  }
  if (next_) next_->cancelRetry();
  if (ComponentViewModel* shown = controller_->model(); shown && shown != alternateModel_.get()) shown->stop(0);
  ComponentViewModel::stop(seconds);
}

void VastViewModel::play() {
  ComponentViewModel::play();
  // Never from its view: a slide prepared ahead has its views built off screen, and an ad shown
  // there would be played and reported without a viewer.
  runOnMainSync([this] { appear(); });
}

void VastViewModel::appear() {
  if (visible_) return;
  appearedAt_ = control().timers().now();
  visible_ = true;
  loadHeldBack();
  resumeCurrentController(true);
}

void VastViewModel::resumeCurrentController(bool allowAlternate) {
  if (stopped_) return;
  if (current_->readytoPlay()) {
    startSequence();
    return;
  }
  if (allowAlternate && alternateModel_) {
    showModel(alternateModel_);
    return;
  }
  if (!current_->failedToLoad()) {
    controller_->setModel(nullptr);
    QObject::disconnect(readyToPlayObserver_);
    readyToPlayObserver_ =
        connect(current_.get(), &VastDataController::readyChanged, this, &VastViewModel::readinessChanged);
    return;
  }
  if (!continuous_ && original_) finish(true);
}

void VastViewModel::readinessChanged() {
  if (stopped_) return;
  if (current_->readytoPlay()) {
    QObject::disconnect(readyToPlayObserver_);
    startSequence();
    return;
  }
  if (current_->failedToLoad()) {
    QObject::disconnect(readyToPlayObserver_);
    if (!continuous_ && original_) finish(true);
  }
}

void VastViewModel::startSequence() {
  index_ = 0;
  shownInCycle_ = false;
  current_->usableList = current_->preparedList();
  if (current_->usableList.empty()) return;
  show(0);
  if (continuous_) prefetchNextController();
}

void VastViewModel::showModel(std::shared_ptr<ComponentViewModel> model) {
  // The creative plays as part of this component: shown at once, paused with it.
  if (model) {
    model->play();
    if (paused()) model->pause(true);
  }
  controller_->setModel(std::move(model));
}

void VastViewModel::cancelElementTimers() {
  if (endTimer_) control().timers().cancel(*endTimer_);
  endTimer_.reset();
  if (firstPictureTimer_) control().timers().cancel(*firstPictureTimer_);
  firstPictureTimer_.reset();
}

void VastViewModel::show(std::size_t index) {
  cancelElementTimers();
  QObject::disconnect(endOfPlaybackObserver_);
  QObject::disconnect(nestedShownObserver_);
  QObject::disconnect(nestedFailureObserver_);
  const VastElement& shown = current_->usableList[index];
  waitingForPicture_ = true;
  auto* nested = dynamic_cast<VastViewModel*>(shown.model.get());
  if (nested) {
    // A nested component times its own creatives; it tells when one is on screen, when its
    // sequence has ended and when its document failed.
    nestedShownObserver_ = connect(nested, &VastViewModel::creativeShown, this, &VastViewModel::onScreen);
    const bool timedHere = shown.creative.Linear && shown.creative.Linear->Duration;
    if (!timedHere) {
      endOfPlaybackObserver_ = connect(nested, &VastViewModel::didReachEndChanged, this, [this, nested] {
        if (!nested->didReachEnd()) return;
        QObject::disconnect(endOfPlaybackObserver_);
        current_->flushNoticeTimers();
        advance(false);
      });
    }
    auto failed = [this, nested] {
      if (!nested->currentController()->failedToLoad()) return;
      QObject::disconnect(nestedFailureObserver_);
      advance(true);
    };
    nestedFailureObserver_ = connect(nested->currentController(), &VastDataController::readyChanged, this, failed);
    showModel(shown.model);
    if (nested->currentController()->failedToLoad()) {
      QObject::disconnect(nestedFailureObserver_);
      // Its own turn: the list moves on once this show is done.
      QPointer<VastViewModel> self(this);
      control().timers().post([self] {
        if (self && !self->stopped_) self->advance(true);
      });
    }
    return;
  }
  showModel(shown.model);
  // A creative that never draws is given up, so the sequence cannot hang on it.
  QPointer<VastViewModel> self(this);
  firstPictureTimer_ = control().timers().start(services_.firstPictureTimeout, [self] {
    if (!self) return;
    self->firstPictureTimer_.reset();
    DDLogCloud("VAST: creative " + std::string(self->controller_->model() ? self->controller_->model()->name() : "") +
                   " showed no picture in time; it is skipped",
               LogLevel::notice);
    self->waitingForPicture_ = false;
    self->advance(true);
  });
}

void VastViewModel::pictureShown(ComponentViewModel* model) {
  if (model == nullptr || model != controller_->model() || model == alternateModel_.get()) return;
  if (dynamic_cast<VastViewModel*>(model) != nullptr) return;  // it says so itself
  onScreen();
}

void VastViewModel::onScreen() {
  if (!waitingForPicture_ || stopped_) return;
  waitingForPicture_ = false;
  shownInCycle_ = true;
  if (firstPictureTimer_) control().timers().cancel(*firstPictureTimer_);
  firstPictureTimer_.reset();
  // The parent hears of it first, so every impression follows the picture.
  emit creativeShown();
  current_->sendImpressions();
  const VastElement& shown = current_->usableList[static_cast<std::size_t>(index_)];
  if (shown.creative.Linear && shown.creative.Linear->Duration) {
    current_->scheduleTrackingEvents(shown.creative, 0, true);
    QPointer<VastViewModel> self(this);
    const auto ms = std::chrono::milliseconds(std::llround(std::max(0.0, *shown.creative.Linear->Duration) * 1000));
    endTimer_ = control().timers().start(ms, [self] {
      if (!self) return;
      self->endTimer_.reset();
      self->current_->flushNoticeTimers();
      self->advance(false);
    });
    return;
  }
  if (auto* nested = dynamic_cast<VastViewModel*>(shown.model.get()); nested && shown.isWrapper)
    current_->scheduleTrackingEvents(shown.creative, nested->totalDuration(), false);
}

void VastViewModel::advance(bool failed) {
  if (stopped_) return;
  cancelElementTimers();
  QObject::disconnect(endOfPlaybackObserver_);
  QObject::disconnect(nestedShownObserver_);
  QObject::disconnect(nestedFailureObserver_);
  waitingForPicture_ = false;
  index_ += 1;
  if (static_cast<std::size_t>(index_) < current_->usableList.size()) {
    show(static_cast<std::size_t>(index_));
    return;
  }
  if (continuous_) {
    // A cycle that put nothing on screen (its wrappers failed, its pictures never came) waits as
    // long as a retry before the next one, so a broken ad server is not asked without a pause.
    if (shownInCycle_) {
      switchToNextController();
      return;
    }
    QPointer<VastViewModel> self(this);
    endTimer_ = control().timers().start(services_.retryDelay, [self] {
      if (!self) return;
      self->endTimer_.reset();
      self->switchToNextController();
    });
    return;
  }
  setDidReachEnd();
  if (original_) {
    const ViewState* state = viewState();
    if (state == nullptr || !state->hidden()) {
      // A sequence that put nothing on screen failed, however its last element ended: a chain of
      // wrappers refused deep down ends its nested components one by one, each as reaching its
      // end, and ending at once would have the slide made again and the chain asked again at once.
      finish(failed || !shownInCycle_);
      return;
    }
  }
  controller_->setModel(nullptr);
}

void VastViewModel::finish(bool waitMinimum) {
  // The minimum play time counts from the first appearance, not from when the model was made.
  double delay = 0;
  if (waitMinimum) {
    const double on = std::chrono::duration<double>(control().timers().now() - appearedAt_).count();
    delay = std::max(0.0, kMinimumPlaySeconds - on);
  }
  if (finishTimer_) control().timers().cancel(*finishTimer_);
  QPointer<VastViewModel> self(this);
  finishTimer_ = control().timers().start(std::chrono::milliseconds(std::llround(delay * 1000)), [self] {
    if (!self) return;
    self->finishTimer_.reset();
    self->scheduleFinish(false, false);
  });
}

void VastViewModel::setDidReachEnd() {
  if (didReachEnd_) return;
  didReachEnd_ = true;
  emit didReachEndChanged();
}

void VastViewModel::prefetchNextController() {
  if (next_) next_->cancelRetry();
  next_ = makeController();
  next_->load();
}

void VastViewModel::switchToNextController() {
  if (!next_) prefetchNextController();
  current_ = next_;
  resumeCurrentController(false);
}

double VastViewModel::totalDuration() const {
  double total = 0;
  for (const auto& e : current_->preparedList()) {
    if (auto* nested = dynamic_cast<VastViewModel*>(e.model.get()); nested && e.isWrapper) {
      const double d = nested->totalDuration();
      if (d >= 0) total += d;
    } else if (e.duration && *e.duration >= 0) {
      total += *e.duration;
    }
  }
  return total;
}

}  // namespace oblanto
