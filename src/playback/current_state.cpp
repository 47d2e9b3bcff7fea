/*
 * Holds what plays now and tells observers when it changes. Player state, scheduler state and
 * trigger share one PlaybackState and one signal: their setters change a copy and pass it to
 * setState, which ignores an equal state and stores a new one before it emits. The sync state has
 * a signal of its own, and playlist changes are passed on.
 */
#include "playback/current_state.h"

namespace oblanto {

CurrentState::CurrentState(QObject* parent) : QObject(parent) {
  connect(&playlistState_, &PlaylistState::playlistsChanged, this, &CurrentState::playlistCountChanged);
}

void CurrentState::setState(const PlaybackState& state) {
  if (state_ == state) return;
  state_ = state;
  emit playbackStateChanged();
}

void CurrentState::setPlayerState(PLAYER_STATE s) {
  PlaybackState next = state_;
  next.playerState = s;
  setState(next);
}

void CurrentState::setSchedulerState(SCHEDULER_STATE s) {
  PlaybackState next = state_;
  next.schedulerState = s;
  setState(next);
}

void CurrentState::setTrigger(const Trigger& t) {
  PlaybackState next = state_;
  next.trigger = t;
  setState(next);
}

void CurrentState::setSyncState(SYNC_STATE s) {
  if (syncState_ == s) return;
  syncState_ = s;
  emit syncStateChanged();
}

SlideState& CurrentState::layer(Timeline t) {
  switch (t) {
    case Timeline::foreground: return foreground_;
    case Timeline::background: return background_;
    // Leaves the switch for the common return, so a value outside the enumeration also gives the
    // main layer.
    case Timeline::main: break;
  }
  return main_;
}

// The cast only reuses the lookup above: that changes nothing, and the result is const again.
const SlideState& CurrentState::layer(Timeline t) const { return const_cast<CurrentState*>(this)->layer(t); }

QString CurrentState::playerStateText() const { return QString::fromUtf8(toString(state_.playerState).data()); }
QString CurrentState::schedulerStateText() const {
  return QString::fromUtf8(toString(state_.schedulerState).data());
}
QString CurrentState::triggerText() const { return QString::fromStdString(state_.trigger.description()); }
QString CurrentState::syncStateText() const { return QString::fromUtf8(toString(syncState_).data()); }

}  // namespace oblanto
