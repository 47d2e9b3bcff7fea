/*
 * Keeps one video in step with its sync group, from both ends. On a master, startSyncTimer() arms
 * a timer whose tick() re-arms itself and sends a time code through the controller. On a slave,
 * applyMasterTime() screens the master's values, lets decideVideoSync() choose a step and carries
 * it out on the player. window_ marks a correction as running and trimEnd_ ends a rate trim, so
 * both feed back into what the next time code may do.
 */
#include "groups/video_sync.h"

#include <chrono>
#include <cmath>

#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "base/uuid.h"
#include "playback/play_control.h"
#include "playback/slide_view_model.h"

namespace oblanto {
namespace {

constexpr std::chrono::milliseconds kSendInterval{1000};
constexpr std::chrono::milliseconds kNoSendBeforeSlideEnd{500};
// A trim longer than this plays away no more than a seek would jump: 250 ms at 2 %.
constexpr double kMaxTrimSeconds = kVideoSyncSeekAboveMs / (kVideoSyncMaxTrim * 1000.0);

// Rounds to the nearest millisecond: 1.2346 s gives 1235 ms.
std::chrono::milliseconds millisecondsOf(double seconds) {
  return std::chrono::milliseconds(std::llround(seconds * 1000.0));
}

}  // namespace

VideoSync::VideoSync(std::string id, VideoClock& player, PlayControl& control, SlideViewModel* slide)
    : id_(std::move(id)), player_(player), control_(control), timers_(control.timers()), slide_(slide) {}

// The timers' callbacks hold a bare `this`, so none may outlive the object.
VideoSync::~VideoSync() {
  cancel(syncTimer_);
  cancel(window_);
  cancel(trimEnd_);
}

// Emptying the optional matters as much as the cancel: currentlySyncing() reads window_ by its
// presence.
void VideoSync::cancel(std::optional<PlaybackTimers::Id>& timer) {
  if (timer) timers_.cancel(*timer);
  timer.reset();
}

void VideoSync::startSyncTimer() {
  if (!settings::sync_master.get() || syncTimer_ || id_.empty()) return;
  if (settings::sync_advanced_mode.get()) {
    // The pipeline already runs on the system's monotonic clock: there is nothing to pin.
    static bool told = false;
    if (!told) LOG_INFO("sync_advanced_mode has no effect on this player");
    told = true;
  }
  syncTimer_ = timers_.start(kSendInterval, [this] { tick(); });
}

void VideoSync::tick() {
  // Re-armed before the send, so that an early return in sendVideoSync() doesn't end the series.
  syncTimer_ = timers_.start(kSendInterval, [this] { tick(); });
  sendVideoSync();
}

void VideoSync::sendVideoSync() {
  if (slide_ && slide_->durationTimer() != nullptr) {
    // The slide is about to be replaced: its end message is what counts now.
    const auto fire = slide_->durationTimer()->fireTime();
    // With 400 ms left nothing is sent, with exactly 500 ms it still is. A timer without a fire
    // time doesn't hold the time code back.
    if (fire && *fire - timers_.now() < kNoSendBeforeSlideEnd) return;
  }
  SyncController* controller = control_.syncController();
  if (controller == nullptr || !controller->isMaster() || id_.empty()) return;
  SyncTask task;
  task.action = SyncTaskAction::componentTimecode;
  task.syncid = id_;
  task.timestamp = std::chrono::duration<double>(timers_.now().time_since_epoch()).count();
  task.timecode = player_.position();
  task.playbackrate = player_.rate();
  task.uuid = makeUuidV4();
  syncTask_ = task;
  controller->sendSyncTask(task);
}

void VideoSync::applyMasterTime(double position, double rate) {
  if (!player_.isReady()) return;
  if (auto refusal = refuseMasterTime(position, rate, player_.length())) {
    // One line for a run of the same fault, not one a second.
    if (lastRefusal_ != *refusal)
      LOG_WARNING("video time code for {} dropped: {} (position {}, rate {})", id_, *refusal, position, rate);
    lastRefusal_ = *refusal;
    return;
  }
  // An accepted time code ends the run: the same fault is logged again if it comes back.
  lastRefusal_.clear();
  const VideoSyncClock own{true, player_.isPaused(), player_.position(), player_.rate()};
  const VideoSyncDecision d =
      decideVideoSync(own, position, rate, videoSyncThresholdMs(settings::sync_rate_threshold.get()),
                      player_.seekLatency().value_or(0.0), currentlySyncing());
  double windowSeconds = kVideoSyncWindowSeconds;
  switch (d.step) {
    case VideoSyncStep::none: break;
    case VideoSyncStep::exactSeek:
      // A trim's end still pending would set the old base rate over what this seek brings.
      cancel(trimEnd_);
      player_.seekExact(d.target);
      ++seeks_;
      break;
    case VideoSyncStep::seek:
      cancel(trimEnd_);
      // While the length is unknown the target stands as it is.
      player_.seekExact(std::min(d.target, player_.length().value_or(d.target)));
      player_.setRate(d.rate);
      ++seeks_;
      break;
    case VideoSyncStep::trim: {
      cancel(trimEnd_);
      // At 2 % a trim makes up 20 ms each second, so 250 ms take 12.5 s.
      const double seconds = std::min(d.seconds, kMaxTrimSeconds);
      player_.setRate(d.rate);
      // The master's rate, not the player's own, which may still be a trimmed one.
      trimBaseRate_ = rate;
      trimEnd_ = timers_.start(millisecondsOf(seconds), [this] { endTrim(); });
      // The next comparison comes once the trim is done.
      windowSeconds = std::max(windowSeconds, seconds);
      ++trims_;
      break;
    }
  }
  if (d.step != VideoSyncStep::none) {
    LOG_VERBOSE("video {} {} ms off its master: {} (seeks take {} ms)", id_, d.diffMs,
                d.step == VideoSyncStep::trim ? "rate trimmed" : "seeked",
                std::lround(player_.seekLatency().value_or(0.0) * 1000.0));
    cancel(window_);
    window_ = timers_.start(millisecondsOf(windowSeconds), [this] { window_.reset(); });
  }
  // Written for step none too; the speed is read after the step, so a trim shows in it.
  SyncViewControl& info = control_.syncInfo();
  info.videoID = id_;
  info.videoDiff = d.diffMs;
  info.videoSpeed = player_.rate();
}

void VideoSync::endTrim() {
  trimEnd_.reset();
  // Setting the base rate on a paused player would start it again.
  if (!player_.isPaused()) player_.setRate(trimBaseRate_);
}

}  // namespace oblanto
