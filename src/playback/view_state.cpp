#include "playback/view_state.h"

#include <chrono>
#include <cmath>

#include "base/uuid.h"

namespace oblanto {

ViewState::ViewState(PlaybackComponent& model, PlaybackTimers& timers, double slideDuration, QObject* parent)
    : QObject(parent), model_(model), timers_(timers) {
  const ContentRef& c = model.content();
  hidden_ = !c.start;
  delayed_ = !(c.delay == 0 && c.inType == animationType::noAnimation);
  if (c.absoluteDuration) duration_ = *c.absoluteDuration;
  else if (std::isfinite(slideDuration)) duration_ = std::max(0.0, slideDuration - c.delay);
}

ViewState::~ViewState() = default;

void ViewState::setHidden(bool v) {
  if (hidden_ == v) return;
  hidden_ = v;
  emit hiddenChanged();
}

void ViewState::setError(bool v) {
  if (error_ == v) return;
  error_ = v;
  emit errorChanged();
}

void ViewState::appear() {
  const ContentRef& c = model_.content();
  // A component that does not start stays hidden until a link, an event or a remote shows it.
  if (!c.start) return;
  if (delayed_ && c.delay > 0) {
    showTimer_ = std::make_unique<PausableTimer>(timers_, c.delay, [this] { show(); });
    announce(SyncTaskAction::playComponent, c.delay);
  } else {
    show();
  }
  if (duration_) {
    changeTimer_ = std::make_unique<PausableTimer>(timers_, c.delay + *duration_, [this] { finish(); });
    announce(SyncTaskAction::stopComponent, c.delay + *duration_);
  }
}

void ViewState::announce(SyncTaskAction action, double secondsAhead) {
  const ContentRef& c = model_.content();
  // Made whatever the controller is now: a master made meanwhile still announces the change.
  if (c.syncId.empty() || !syncMaster_) return;
  constexpr double kLead = 0.5;
  Announcement a;
  a.task.action = action;
  a.task.syncid = c.syncId;
  a.task.timecode = kLead;
  a.task.duration = c.outType == animationType::noAnimation ? 0.0 : c.outDuration;
  a.task.playbackrate = 1.0;
  a.task.uuid = makeUuidV4();
  std::optional<Announcement>& slot = action == SyncTaskAction::playComponent ? startAnnouncement_ : endAnnouncement_;
  a.timer = std::make_unique<PausableTimer>(timers_, std::max(secondsAhead - kLead, 0.0), [this, &slot] {
    SyncController* master = syncMaster_ ? syncMaster_() : nullptr;
    if (master == nullptr || !slot) return;
    SyncTask task = slot->task;
    // Sent half a second ahead of the change, also after pauses.
    task.timestamp = std::chrono::duration<double>(timers_.now().time_since_epoch()).count() + task.timecode;
    master->sendSyncTask(task);
  });
  slot = std::move(a);
}

std::vector<SyncTask> ViewState::pendingSyncTasks() const {
  std::vector<SyncTask> tasks;
  for (const auto* a : {&startAnnouncement_, &endAnnouncement_}) {
    if (!*a || !(*a)->timer->isRunning()) continue;
    SyncTask task = (*a)->task;
    // The change is due half a second after the announcement, wherever pauses moved it.
    if (const auto fire = (*a)->timer->fireTime())
      task.timestamp = std::chrono::duration<double>(fire->time_since_epoch()).count() + task.timecode;
    tasks.push_back(std::move(task));
  }
  return tasks;
}

void ViewState::cancelChangeTimer() {
  if (changeTimer_) changeTimer_->invalidate();
}

void ViewState::showNow() {
  if (showTimer_) showTimer_->invalidate();
  show();
}

void ViewState::finishNow() {
  if (changeTimer_) changeTimer_->invalidate();
  finish();
}

void ViewState::show() {
  if (delayed_) {
    delayed_ = false;
    emit delayedChanged();
  }
  // A component linked to a button shows only while the link's value says so; a later change of
  // the template data shows it.
  if (!model_.buttonAllowsShowing()) {
    setHidden(true);
    return;
  }
  setHidden(false);
  model_.play();
}

void ViewState::finish() {
  setHidden(true);
  model_.stop();
}

void ViewState::disappear() {
  showTimer_.reset();
  changeTimer_.reset();
  startAnnouncement_.reset();
  endAnnouncement_.reset();
}

void ViewState::pauseTimers() {
  if (showTimer_) showTimer_->pause();
  if (changeTimer_) changeTimer_->pause();
  for (auto* a : {&startAnnouncement_, &endAnnouncement_})
    if (*a) (*a)->timer->pause();
}

void ViewState::resumeTimers() {
  if (showTimer_) showTimer_->resume();
  if (changeTimer_) changeTimer_->resume();
  for (auto* a : {&startAnnouncement_, &endAnnouncement_})
    if (*a) (*a)->timer->resume();
}

void ViewState::stopTimers() {
  // May run inside one of these timers' own callbacks: invalidated, not destroyed.
  if (showTimer_) showTimer_->invalidate();
  if (changeTimer_) changeTimer_->invalidate();
  for (auto* a : {&startAnnouncement_, &endAnnouncement_})
    if (*a) (*a)->timer->invalidate();
}

}  // namespace oblanto
