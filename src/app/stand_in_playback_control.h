/*
 * A playback control without state, whose fixed answers say that there is no background control
 * and no advertising app. The background calls and `restartSyncSocket` do nothing and leave no log
 * line.
 */
#pragma once

#include "app/playback_control.h"

namespace oblanto {

// Stands in for the playback controller until it exists: logs every call.
class StandInPlaybackControl final : public PlaybackControl {
 public:
  StandInPlaybackControl();
  void setTrigger(AppTrigger trigger) override;
  void resetStateForWake() override;
  void play() override;
  void stop() override;
  void retryConnection() override;
  bool hasBackgroundControl() const override { return false; }
  void backgroundPlay() override {}
  void backgroundStop() override {}
  void backgroundRetryConnection() override {}
  void startTouchTimeoutTimer() override;
  void playPreviousSlide() override;
  bool playNextFromMainSlide() override;
  bool advertisingAppsEmpty() const override { return true; }
  void loadAdvertisingSettings() override;
  void restartSyncSocket() override {}
};

// Returns a string literal, so the pointer is never null and needs no freeing.
const char* toString(AppTrigger trigger);

}  // namespace oblanto
