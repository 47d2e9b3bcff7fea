#include "playback/view_state.h"

#include <cmath>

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
  } else {
    show();
  }
  if (duration_) changeTimer_ = std::make_unique<PausableTimer>(timers_, c.delay + *duration_, [this] { finish(); });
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
}

void ViewState::pauseTimers() {
  if (showTimer_) showTimer_->pause();
  if (changeTimer_) changeTimer_->pause();
}

void ViewState::resumeTimers() {
  if (showTimer_) showTimer_->resume();
  if (changeTimer_) changeTimer_->resume();
}

void ViewState::stopTimers() {
  // May run inside one of these timers' own callbacks: invalidated, not destroyed.
  if (showTimer_) showTimer_->invalidate();
  if (changeTimer_) changeTimer_->invalidate();
}

}  // namespace oblanto
