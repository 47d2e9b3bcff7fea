#pragma once

#include <QPointer>

#include <optional>
#include <string>

#include "groups/model/video_sync_correction.h"
#include "groups/video_clock.h"
#include "playback/playback_timers.h"
#include "playback/sync_controller.h"

namespace oblanto {

class PlayControl;
class SlideViewModel;

// Keeps the video of one component at its sync group's position. On a master it sends the
// player's position and rate every second; on a slave it compares the master's position with
// its own and corrects the difference, at most one correction a window. Main thread only.
class VideoSync {
 public:
  // `id` is the component's sync id; empty: the video is not synchronised.
  VideoSync(std::string id, VideoClock& player, PlayControl& control, SlideViewModel* slide);
  ~VideoSync();
  VideoSync(const VideoSync&) = delete;
  VideoSync& operator=(const VideoSync&) = delete;

  const std::string& id() const { return id_; }
  // Master: starts the time codes, the first a second from now (once; later calls do nothing).
  void startSyncTimer();
  // Master: sends the position now, unless the slide ends within half a second.
  void sendVideoSync();
  // Slave: the master's position (seconds) and rate.
  void applyMasterTime(double position, double rate);

  // The last time code sent; the world-sync document lists it.
  const std::optional<SyncTask>& syncTask() const { return syncTask_; }
  bool currentlySyncing() const { return window_.has_value(); }
  // What the slave did: corrections by seek and by trim since it was made.
  int seeks() const { return seeks_; }
  int trims() const { return trims_; }

 private:
  void tick();
  void endTrim();
  void cancel(std::optional<PlaybackTimers::Id>& timer);

  std::string id_;
  VideoClock& player_;
  PlayControl& control_;
  PlaybackTimers& timers_;
  QPointer<SlideViewModel> slide_;
  std::optional<PlaybackTimers::Id> syncTimer_;
  std::optional<PlaybackTimers::Id> window_;   // a correction runs
  std::optional<PlaybackTimers::Id> trimEnd_;  // back to the master's rate
  double trimBaseRate_ = 1.0;
  std::string lastRefusal_;
  std::optional<SyncTask> syncTask_;
  int seeks_ = 0;
  int trims_ = 0;
};

}  // namespace oblanto
