/*
 * Decides which schedule plays and keeps one timer for the next moment that could change the
 * answer. Loading fills two lists that share an index, the schedules and the roots they came from.
 * checkSchedules() forces a decision, while the boundary timer asks for an unforced one; both go
 * through decide(), which starts a candidate or falls back to other content, checks for standby
 * and arms the timer again.
 */
#include "playback/scheduler.h"

#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "playback/model/schedule_decision.h"
#include "playback/play_control.h"

namespace oblanto {

Scheduler::Scheduler(PlayControl& control, QObject* parent) : QObject(parent), control_(control) {}

Scheduler::~Scheduler() {
  // The timer's callback captures this object, so it must not outlive it.
  if (timer_) control_.timers().cancel(*timer_);
}

void Scheduler::loadSchedules(const std::shared_ptr<const PlayNode>& playlist) {
  if (!playlist) return;
  const auto folder = playlist->path();
  if (!folder) return;
  loadSchedules(playlist, readSchedulesFile(*folder));
}

void Scheduler::loadSchedules(const std::shared_ptr<const PlayNode>& playlist, SchedulesFile file) {
  if (!playlist) return;
  if (file.status == SchedulesFile::Status::absent) return;
  if (file.status == SchedulesFile::Status::failed) {
    LOG_WARNING("schedules of {}: {}", playlist->name(), file.error);
    DDLogCloud("failed to read schedules for playlist: " + playlist->name(), LogLevel::notice);
    return;
  }
  // Both lists grow together, because element() and playable() use one index for the two. Loading
  // another playlist appends to them.
  for (ScheduleType& s : file.schedules.schedule) {
    schedules_.push_back(std::move(s));
    roots_.push_back(playlist);
  }
}

bool Scheduler::hasActiveSchedules() const {
  for (const ScheduleType& s : schedules_)
    if (s.active) return true;
  return false;
}

std::optional<TimePoint> Scheduler::nextStartDate() const {
  return oblanto::nextStartDate(schedules_, control_.now(), control_.timeZone());
}

std::optional<TimePoint> Scheduler::boundary() const {
  if (!timer_) return std::nullopt;
  return control_.timers().fireTime(*timer_);
}

const PlayNode* Scheduler::element(std::size_t index) const {
  return roots_[index]->findGroup(schedules_[index].element);
}

bool Scheduler::playable(std::size_t index) {
  const PlayNode* node = element(index);
  if (node == nullptr) {
    // The insert succeeds once per index, so a missing element is logged the first time and not at
    // each later decision.
    if (warned_.insert(index).second) {
      LOG_WARNING("schedule {} names the element {}, which is not in playlist {}", schedules_[index].id,
                  schedules_[index].element, roots_[index]->name());
    }
    return false;
  }
  return node->type() && *node->type() != PlaylistLevel::content && node->isValid(control_.now());
}

void Scheduler::checkSchedules() {
  if (timer_) control_.timers().cancel(*timer_);
  timer_.reset();
  decide(true);
}

void Scheduler::decide(bool forced) {
  const TimePoint now = control_.now();
  const TimeZone zone = control_.timeZone();
  const auto candidates = scheduleCandidates(schedules_, now, zone, [this](std::size_t i) { return playable(i); });
  const std::optional<std::size_t> winner =
      candidates.empty() ? std::nullopt : std::optional<std::size_t>(candidates.front());
  const bool changed = !decided_ || winner != lastDecision_;
  decided_ = true;
  // Remembers the preferred schedule, not the one that starts. If the candidates are 2 and 0 and 2
  // fails to start, this holds 2 while running_ becomes 0; an unforced decision that again prefers
  // 2 leaves 0 playing, and a forced one tries 2 again.
  lastDecision_ = winner;

  CurrentState& current = control_.current();
  if (winner) {
    const bool showing = current.observableMainSlide().model() != nullptr;
    const bool alreadyRunning =
        running_ == winner && current.state().playerState == PLAYER_STATE::SCHEDULER && showing;
    if (!alreadyRunning && (forced || changed)) {
      bool started = false;
      // Tries the candidates in order until one puts a slide on its layer; a play() that returns
      // false passes the turn to the next.
      for (std::size_t index : candidates) {
        if (control_.play(element(index), std::nullopt, false)) {
          // Copied after play(), so that what play() changed in the state is kept and just these
          // two fields are replaced.
          PlaybackState state = current.state();
          state.playerState = PLAYER_STATE::SCHEDULER;
          state.schedulerState = SCHEDULER_STATE::ACTIVE;
          current.setState(state);
          running_ = index;
          started = true;
          LOG_INFO("schedule {} ({}) plays {}", schedules_[index].id, schedules_[index].name, schedules_[index].element);
          emit scheduleChanged();
          break;
        }
      }
      if (!started) noWinner(forced);
    }
  } else {
    noWinner(forced);
  }
  idleCheck(winner.has_value());
  // Comes after the idle check, so the next start still has a timer when playback was just stopped
  // for standby. It uses running_ as this decision left it.
  arm(nextScheduleBoundary(schedules_, running_, now, zone));
}

void Scheduler::noWinner(bool forced) {
  CurrentState& current = control_.current();
  const bool wasRunning = running_.has_value();
  // Cleared before the signal, so a listener already finds no running schedule.
  running_.reset();
  if (wasRunning) emit scheduleChanged();
  current.setSchedulerState(SCHEDULER_STATE::ACTIVE_OTHER_CONTENT);
  const PLAYER_STATE ps = current.state().playerState;
  if (current.state().trigger.kind == TriggerKind::STANDBY_STOP) return;  // off time: stay dark
  // A forced decision (play(), the touch timeout, an explicit check) ends a manual play too.
  if (forced || ps == PLAYER_STATE::SCHEDULER || ps == PLAYER_STATE::NONE || ps == PLAYER_STATE::STOP ||
      current.observableProgram().program() == nullptr) {
    control_.playOnStart();
  }
}

void Scheduler::idleCheck(bool hasWinner) {
  if (hasWinner || !settings::contentDrivenSchedule.get() || !hasActiveSchedules()) return;
  if (control_.current().state().trigger.kind == TriggerKind::STANDBY_STOP) return;  // already in off time
  // An off time still ahead keeps the player on. With none set, or once it has passed, the check
  // goes on to standby.
  const auto& offTime = control_.environment().offTime;
  if (offTime) {
    if (auto at = offTime(); at && control_.now() < *at) return;
  }
  LOG_INFO("no schedule plays: going to standby until the next start");
  control_.stop(Trigger(TriggerKind::STANDBY_STOP));
  if (const auto& sleep = control_.environment().sleepCommand; sleep && !sleep(control_)) {
    LOG_INFO("standby refused; staying stopped until the next schedule boundary");
  }
}

void Scheduler::arm(TimePoint at) {
  if (timer_) control_.timers().cancel(*timer_);
  // Rounded up: a delay rounded down to 0 just before a boundary would fire before it and re-arm
  // for the same boundary again and again.
  const auto delay = std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(at - control_.now()));
  timer_ = control_.timers().start(delay, [this] {
    // This timer has fired, so its id is dropped before the decision arms a new one.
    timer_.reset();
    onBoundary();
  });
}

void Scheduler::onBoundary() {
  const PlaybackState& state = control_.current().state();
  // In off time the scheduler stopped playback itself, so it keeps looking for the next start.
  if (state.schedulerState == SCHEDULER_STATE::INACTIVE && state.trigger.kind != TriggerKind::STANDBY_STOP) return;
  decide(false);
}

}  // namespace oblanto
