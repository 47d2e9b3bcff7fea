/*
 * Keeps at most one pending timer in wait_, started when identification begins and cancelled when
 * it ends or this object is destroyed.
 */
#include "playback/identification_timeout.h"

namespace oblanto {

IdentificationTimeout::IdentificationTimeout(FrontViewStates& states, PlaybackTimers* timers, QObject* parent)
    : QObject(parent), states_(states), timers_(timers) {
  connect(&states_, &FrontViewStates::identificationChanged, this, &IdentificationTimeout::follow);
}

IdentificationTimeout::~IdentificationTimeout() {
  if (wait_ && timers_ != nullptr) timers_->cancel(*wait_);
}

void IdentificationTimeout::follow() {
  if (timers_ == nullptr) return;
  if (!states_.identifying()) {
    if (wait_) timers_->cancel(*wait_);
    wait_.reset();
    return;
  }
  if (wait_) return;  // already shown: the digits change, the wait stays
  wait_ = timers_->start(kShown, [this] {
    // Forgotten first: if the call below signals identificationChanged, follow() finds no spent id
    // to cancel.
    wait_.reset();
    states_.setIdentification(std::nullopt);
  });
}

}  // namespace oblanto
