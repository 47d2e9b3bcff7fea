#pragma once

#include <QObject>

#include <chrono>
#include <optional>

#include "playback/front_view_states.h"
#include "playback/playback_timers.h"

namespace oblanto {

// Clears the screen's number 5 s after its badge appeared. A new number while the badge shows
// keeps the first wait; a badge cleared early takes its wait with it, so that wait never clears a
// later number before its own 5 s.
class IdentificationTimeout final : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::seconds kShown{5};

  IdentificationTimeout(FrontViewStates& states, PlaybackTimers* timers, QObject* parent = nullptr);
  ~IdentificationTimeout() override;

 private:
  void follow();

  FrontViewStates& states_;
  PlaybackTimers* timers_;
  std::optional<PlaybackTimers::Id> wait_;
};

}  // namespace oblanto
