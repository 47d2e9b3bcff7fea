/*
 * Carries one slide from its making to its replacement. The constructor fills two parallel
 * vectors, so that a component model and the view state that times it share an index. shown()
 * starts the slide's timers and lets the view states begin, left() ends the time on screen and
 * reports the play, and stop() halts the components. The flags shown_, left_ and stopped_ are
 * never reset, so each of these steps takes effect once at most. left() may follow stop(), which
 * is how a replaced slide whose view is still leaving gets recorded.
 */
#include "playback/slide_view_model.h"

#include <algorithm>
#include <cmath>

#include "base/logging/log.h"
#include "base/uuid.h"
#include "playback/model/slide_duration.h"
#include "playback/play_control.h"

namespace oblanto {

// A null slide is allowed: it gets the default duration and no components.
SlideViewModel::SlideViewModel(const PlayNode* slide, Timeline timeline, PlayControl& control, QObject* parent,
                               bool aheadOfUnknownChange)
    : QObject(parent),
      slide_(slide),
      timeline_(timeline),
      aheadOfUnknownChange_(aheadOfUnknownChange),
      control_(control),
      duration_(slide != nullptr ? slideDuration(slide->calculated(), slide->durationType()) : kDefaultSlideDuration) {
  if (slide == nullptr) return;
  for (std::size_t i = 0; i < slide->contentCount(); ++i) {
    // The factory may return null, and that content is skipped. Component indexes can therefore
    // differ from content indexes: with the second of three contents skipped, the third becomes
    // component 1.
    auto model = control.factory().makeComponentViewModel(slide->content(i), control, *slide);
    if (model) appendComponentModel(std::move(model));
  }
}

// Records no play, since only left() does that.
SlideViewModel::~SlideViewModel() { stop(); }

std::vector<PlaybackComponent*> SlideViewModel::componentModels() const {
  std::vector<PlaybackComponent*> out;
  out.reserve(components_.size());
  for (const auto& c : components_) out.push_back(c.get());
  return out;
}

ViewState* SlideViewModel::viewState(std::size_t index) const {
  return index < viewStates_.size() ? viewStates_[index].get() : nullptr;
}

void SlideViewModel::appendComponentModel(std::unique_ptr<PlaybackComponent> model) {
  // The stacking value is the index in slide order, so the front-most component is hit first.
  model->setZ(static_cast<double>(components_.size()));
  model->setSlideModel(this);
  // The view state keeps a reference to the component, so it is built before the pointer is moved
  // below. The move changes the owner, not the component's address.
  viewStates_.push_back(std::make_unique<ViewState>(*model, control_.timers(), duration_));
  // Looked up at each call, so a change of master during the slide is noticed.
  viewStates_.back()->setSyncMaster([this] { return syncMaster(); });
  components_.push_back(std::move(model));
  // During construction shown_ is still false, and the components wait for shown(). One added
  // while the slide is on screen begins here.
  if (shown_ && !left_) viewStates_.back()->appear();
  emit componentModelsChanged();
}

void SlideViewModel::removeComponentModel(const PlaybackComponent* model) {
  auto it = std::find_if(components_.begin(), components_.end(), [model](const auto& c) { return c.get() == model; });
  if (it == components_.end()) return;
  const auto index = static_cast<std::ptrdiff_t>(it - components_.begin());
  // Kept until the views have dropped it.
  std::unique_ptr<PlaybackComponent> removed = std::move(*it);
  // Declared after `removed`, so it is destroyed first, while the component it refers to still
  // exists.
  std::unique_ptr<ViewState> state = std::move(viewStates_[static_cast<std::size_t>(index)]);
  components_.erase(it);
  viewStates_.erase(viewStates_.begin() + index);
  emit componentModelsChanged();
}

void SlideViewModel::shown(double transitionDuration, double changeDuration) {
  if (shown_ || stopped_) return;
  shown_ = true;
  // The transition counts towards the slide's duration: 10 s with a 2 s transition leaves a span
  // of 8 s. An endless slide gets neither a duration timer nor a sync task.
  const double span = duration_ - std::max(0.0, transitionDuration);
  if (std::isfinite(span)) startDurationTimer(span);
  if (slide_ != nullptr) {
    if (auto delay = prepareDelay(span, std::max(0.0, transitionDuration), kPrepareLead, changeDuration)) {
      prepareTimer_ = std::make_unique<PausableTimer>(control_.timers(), *delay, [this] {
        control_.prepareNextSlide(*this);
      });
    }
  }
  startTime_ = control_.timers().now();
  if (std::isfinite(span)) armSyncTask(span);
  if (timeline_ == Timeline::main) {
    // Copied before the trigger is reset, so that the reset does not reach the state reported by
    // left().
    startState_ = control_.current().state().copy();
    if (slide_ != nullptr) control_.current().setTrigger(TriggerKind::NONE);
  }
  // appear() may play a component at once; the start time and state are already set by then.
  for (const auto& state : viewStates_) state->appear();
  emit cameOnScreen();
}

std::optional<double> SlideViewModel::prepareDelay(double span, double transitionDuration, double lead,
                                                   double changeDuration) {
  // The change's frames are the ones to keep free (building a slide takes the main thread for
  // frames at a time); a little after it, the screen is at rest. A short slide that has no such
  // moment still prepares once its own transition is over rather than at its end.
  constexpr double kSettle = 0.25;
  for (const double change : {std::max(changeDuration, transitionDuration), transitionDuration}) {
    const double earliest = change + kSettle;
    if (!std::isfinite(span)) return earliest;
    // With a lead of 3, a transition of 0.5 and a change of 2: a span of 10 gives 7, and a span of
    // 4 gives 2.25. A span of 2 fails the first round (2.25 is too late) and gives 0.75 in the
    // second.
    const double at = std::max(span - lead, earliest);
    if (at < span) return at;
  }
  return std::nullopt;
}

void SlideViewModel::left() {
  // A slide that was prepared but never shown stops here and leaves no play record.
  if (!shown_ || left_) return;
  left_ = true;
  durationTimer_.reset();
  prepareTimer_.reset();
  syncTimer_.reset();
  for (const auto& state : viewStates_) state->disappear();
  if (timeline_ == Timeline::main && startTime_ && startState_ && slide_ != nullptr) {
    if (nothingPlayed()) {
      LOG_INFO("slide {} is not logged as played: none of its content could be played", slide_->id());
    } else if (SlidePlayRecorder* recorder = control_.playRecorder()) {
      recorder->slidePlayed(*startState_, *slide_, *startTime_, control_.timers().now());
    }
  }
}

bool SlideViewModel::nothingPlayed() const {
  // A slide without components counts as played.
  if (components_.empty()) return false;
  for (const auto& c : components_)
    if (!c->hasError()) return false;
  return true;
}

void SlideViewModel::startDurationTimer(double seconds) {
  // A span of 0 or less still ends the slide, but never before the next turn of the loop.
  durationTimer_ = std::make_unique<PausableTimer>(control_.timers(), std::max(seconds, 0.0), [this] {
    emit durationEnded();
    control_.slideDurationEnded(*this);
  });
}

SyncController* SlideViewModel::syncMaster() const {
  SyncController* sync = control_.syncController();
  return sync != nullptr && sync->isMaster() ? sync : nullptr;
}

void SlideViewModel::armSyncTask(double secondsLeft) {
  // Cleared before the early returns, so that no earlier announcement survives when nothing is to
  // be announced.
  syncTimer_.reset();
  syncTask_.reset();
  // Made whatever the controller is now: a master made meanwhile still announces this slide's end.
  if (timeline_ != Timeline::main || slide_ == nullptr) return;
  const auto next = control_.nextForSync(*this);
  if (!next) return;  // nothing follows, or not known yet: the status messages carry the change
  const double now = std::chrono::duration<double>(control_.now().time_since_epoch()).count();
  SyncTask task;
  // A following slide without a sync id cannot be named to the slaves, so they are told to leave
  // the master instead.
  if (next->element->syncId().empty()) {
    task.action = SyncTaskAction::masterLeave;
  } else {
    task.action = SyncTaskAction::replaceComposition;
    task.syncid = next->element->syncId();
    task.fromID = slide_->syncId();
    task.mainLoop = next->mainLoop;
  }
  task.timestamp = now + secondsLeft;
  task.timecode = kAnnounceLead;
  task.uuid = makeUuidV4();
  syncTask_ = task;
  // With 8 s left at time 1000, the task is stamped 1008 and sent at 1007.5; the receiver's wait
  // of 0.5 s then ends at 1008.
  syncTimer_ = std::make_unique<PausableTimer>(control_.timers(), std::max(secondsLeft - kAnnounceLead, 0.0), [this] {
    if (SyncController* master = syncMaster(); master != nullptr && syncTask_) master->sendSyncTask(*syncTask_);
  });
}

void SlideViewModel::sendSlideSyncTask(SyncTaskAction action) {
  SyncController* master = syncMaster();
  if (master == nullptr || slide_ == nullptr || slide_->syncId().empty()) return;
  SyncTask task;
  task.action = action;
  task.syncid = slide_->syncId();
  master->sendSyncTask(task);
}

void SlideViewModel::pauseSlide() {
  if (durationTimer_) durationTimer_->pause();
  if (prepareTimer_) prepareTimer_->pause();
  if (syncTimer_) syncTimer_->pause();
  sendSlideSyncTask(SyncTaskAction::pauseComposition);
  for (const auto& state : viewStates_) state->pauseTimers();
  for (const auto& c : components_) c->pause(false);
}

void SlideViewModel::resumeSlide() {
  // Resumed before the sync task is made anew, which reads this timer's remaining time. With 5 s
  // left the new timestamp is now plus 5, however long the pause was.
  if (durationTimer_) durationTimer_->resume();
  if (prepareTimer_) prepareTimer_->resume();
  sendSlideSyncTask(SyncTaskAction::resumeComposition);
  // The announcement is made anew: its time is now plus what is left.
  if (syncTimer_ && syncTimer_->isPaused() && durationTimer_ && durationTimer_->isRunning())
    armSyncTask(std::chrono::duration<double>(durationTimer_->remaining()).count());
  for (const auto& state : viewStates_) state->resumeTimers();
  for (const auto& c : components_) c->resume();
}

void SlideViewModel::hangSyncAction(PlaybackTimers::Id id) {
  // Hanging the same id again must not cancel it.
  if (hungSyncAction_ && *hungSyncAction_ != id) control_.timers().cancel(*hungSyncAction_);
  hungSyncAction_ = id;
}

void SlideViewModel::refreshComponents() {
  for (const auto& c : components_) c->updateButtonState();
}

void SlideViewModel::stop() {
  if (stopped_) return;
  stopped_ = true;
  durationTimer_.reset();
  prepareTimer_.reset();
  syncTimer_.reset();
  // Only an id is held here, so dropping it would leave the action queued in the shared timers.
  if (hungSyncAction_) control_.timers().cancel(*hungSyncAction_);
  hungSyncAction_.reset();
  // This drops the view states' timers, so no delayed show() can play a component after it was
  // stopped.
  for (const auto& state : viewStates_) state->disappear();
  for (const auto& c : components_) c->stop();
}

}  // namespace oblanto
