/*
 * Plays a shuffled list of files through one track model at a time. A timer set from the current
 * track's length triggers the fade-out, which loads the next track, starts it and arms the timer
 * again. The replaced track moves to a list of ending tracks, where it waits until the new one is
 * heard, fades and is then stopped. Pausing keeps the time left on the timer for the next play or
 * resume, and a pace object halts the cycle when a whole pass yields no sound.
 */
#include "media/audio/audio_folder_control.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/logging/log.h"
#include "base/uuid.h"
#include "media/audio/audio_folder_playlist.h"
#include "playback/play_control.h"

namespace oblanto {
namespace {

// Negative times become 0, so a timer is never asked to fire in the past.
std::chrono::milliseconds millisecondsOf(double seconds) {
  return std::chrono::milliseconds(std::llround(std::max(0.0, seconds) * 1000));
}

// The ending track is stopped a little after its last fade step.
constexpr double kStopAfterFade = 0.1;

}  // namespace

AudioFolderControl::AudioFolderControl(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                                       const std::optional<std::filesystem::path>& mediaFolder,
                                       const MediaType* library, RandomBelow random, QObject* parent)
    : QObject(parent),
      content_(std::move(content)),
      ref_(std::move(ref)),
      control_(control),
      library_(library),
      random_(random ? std::move(random) : control.environment().random ? control.environment().random : systemRandom()),
      trackId_(QString::fromStdString(makeUuidV4())) {
  const auto& data = content_->data;
  if (mediaFolder && data && data->mediaFolder()) {
    for (const std::string& name : audioFolderFileNames(library_, *data->mediaFolder()))
      playlist_.push_back(QUrl::fromLocalFile(QString::fromStdString((*mediaFolder / name).string())));
  }
  shuffleWith(playlist_, random_);
  // An empty playlist still gets a model, without a file, so the later calls through model_ need
  // no null check.
  model_ = makeTrack(playlist_.empty() ? std::nullopt : std::optional<QUrl>(playlist_.front()));
}

AudioFolderControl::~AudioFolderControl() {
  // The timer callbacks capture this, so none may stay pending once the object is gone.
  cancelTimer();
  for (const EndingTrack& e : ending_)
    if (e.timer) control_.timers().cancel(*e.timer);
}

std::shared_ptr<AudioViewModel> AudioFolderControl::makeTrack(const std::optional<QUrl>& url) {
  // Every track has the folder's content: its loop, cut beginning and start rules hold for each.
  return std::make_shared<AudioViewModel>(content_, ref_, control_, url, std::nullopt, library_);
}

void AudioFolderControl::loadTrack() {
  if (index_ >= playlist_.size()) return;
  model_ = makeTrack(playlist_[index_]);
  trackId_ = QString::fromStdString(makeUuidV4());
  // Sent before the track starts, so that directly connected listeners can set its volume before
  // it sounds.
  emit modelChanged();
  // The new track comes on screen at once: it starts (unless it starts paused) and its own
  // change is armed.
  if (!model_->pausedAtStart()) model_->play();
  scheduleNextTrack();
}

void AudioFolderControl::nextTrack() {
  if (playlist_.empty()) return;
  if (index_ + 1 >= playlist_.size()) {
    shuffleWith(playlist_, random_);
    index_ = 0;
  } else {
    ++index_;
  }
  loadTrack();
}

void AudioFolderControl::scheduleNextTrack() {
  if (index_ >= playlist_.size() || pace_.silent()) return;
  // The fade time goes into the interval because the change has to come before the file's end,
  // leaving room for the fade.
  armTimer(AudioFolderPace::nextTrackInterval(model_->fileLength(), kFadeDuration));
}

void AudioFolderControl::armTimer(double seconds) {
  cancelTimer();
  nextTrackTimer_ = control_.timers().start(millisecondsOf(seconds), [this] {
    // Cleared first, because this timer has fired: loading the next track arms a new one, and a
    // silent folder must show no pending change.
    nextTrackTimer_.reset();
    fadeOut();
  });
}

void AudioFolderControl::cancelTimer() {
  if (nextTrackTimer_) control_.timers().cancel(*nextTrackTimer_);
  nextTrackTimer_.reset();
}

std::optional<TimePoint> AudioFolderControl::nextTrackTime() const {
  if (!nextTrackTimer_) return std::nullopt;
  return control_.timers().fireTime(*nextTrackTimer_);
}

void AudioFolderControl::fadeOut() {
  // Judged before the change, while model_ is still the track that is ending.
  const bool played = model_->hasSound() && model_->player().error() == QMediaPlayer::NoError;
  if (!pace_.trackEnded(played, playlist_.size())) {
    // A whole pass without a track that sounds: stop here instead of changing track for ever.
    LOG_WARNING("Audio folder {}: none of its {} tracks can be played; silent until it is played again",
                ref_.name, playlist_.size());
    model_->stop();
    return;
  }
  // This copy keeps the old track alive, since loading the next one replaces model_.
  const std::shared_ptr<AudioViewModel> ending = model_;
  nextTrack();
  // The model stays the same if the playlist is empty; then there is no next track to wait for and
  // the fade begins at once.
  retireWhenHeard(ending, model_ != ending ? model_.get() : nullptr);
}

void AudioFolderControl::retire(const std::shared_ptr<AudioViewModel>& track, double fade) {
  const std::uint64_t serial = nextEndingSerial_++;
  ending_.push_back({serial, track, std::nullopt, false});
  beginFade(serial, fade);
}

void AudioFolderControl::retireWhenHeard(const std::shared_ptr<AudioViewModel>& track, AudioViewModel* next) {
  // Faded out as the next track starts, the ending one could be gone before the next was heard.
  if (next == nullptr || !next->hasSound() || !next->isPlaying() || next->isSounding()) {
    retire(track, kFadeDuration);
    return;
  }
  // The callbacks hold a serial instead of an iterator or index, because entries come and go while
  // they wait.
  const std::uint64_t serial = nextEndingSerial_++;
  const PlaybackTimers::Id timer = control_.timers().start(millisecondsOf(kLongestWaitForSound),
                                                           [this, serial] { beginFade(serial, kFadeDuration); });
  ending_.push_back({serial, track, timer, false});
  // The signal and the timer above race, and whichever comes first starts the fade. The later one
  // finds the entry fading or gone and does nothing.
  connect(
      next, &AudioViewModel::soundStarted, this, [this, serial] { beginFade(serial, kFadeDuration); },
      Qt::SingleShotConnection);
}

std::vector<AudioFolderControl::EndingTrack>::iterator AudioFolderControl::findEnding(std::uint64_t serial) {
  return std::find_if(ending_.begin(), ending_.end(), [serial](const EndingTrack& e) { return e.serial == serial; });
}

void AudioFolderControl::beginFade(std::uint64_t serial, double fade) {
  auto it = findEnding(serial);
  if (it == ending_.end() || it->fading) return;
  // When the signal won, the waiting timer is still pending; the field is then reused for the
  // stop.
  if (it->timer) control_.timers().cancel(*it->timer);
  it->fading = true;
  it->track->fade(it->track->currentVolume(), 0.0f, fade);
  // With the usual fade of 1 s the stop comes after 1.1 s.
  it->timer = control_.timers().start(millisecondsOf(fade + kStopAfterFade), [this, serial] {
    auto done = findEnding(serial);
    if (done == ending_.end()) return;
    // Taken out of the list before stopping, so the list is already consistent if the stop leads
    // back into this object.
    std::shared_ptr<AudioViewModel> track = std::move(done->track);
    ending_.erase(done);
    track->stop();
  });
}

void AudioFolderControl::stopEndingTracks() {
  std::vector<EndingTrack> ending = std::move(ending_);
  ending_.clear();
  for (EndingTrack& e : ending) {
    if (e.timer) control_.timers().cancel(*e.timer);
    e.track->stop();
  }
}

void AudioFolderControl::rearm() {
  // Time left from a pause is used once and then cleared. Without it a full interval is armed,
  // unless a change is already pending, so playing twice doesn't push the change back.
  if (remainingDuration_ > 0) {
    const double rest = remainingDuration_;
    remainingDuration_ = 0;
    if (!pace_.silent()) armTimer(rest);
  } else if (!nextTrackTimer_) {
    scheduleNextTrack();
  }
}

void AudioFolderControl::playTrack() {
  // Must come before the play: after a stop with a fade, the ending list holds the current model
  // itself, and its pending stop would silence the restarted track.
  stopEndingTracks();
  if (pace_.silent()) {
    pace_.restart();
    // The failed pass is over: the folder starts anew with the next track.
    nextTrack();
    return;
  }
  model_->play();
  rearm();
}

void AudioFolderControl::resumeTrack() {
  model_->resume();
  rearm();
}

void AudioFolderControl::pauseTrack() {
  model_->pause(true);
  // Read before the timer is cancelled, which discards the fire time. A change due at 30 s and
  // paused at 12 s keeps 18 s.
  if (auto at = nextTrackTime())
    remainingDuration_ = std::max(0.0, std::chrono::duration<double>(*at - control_.timers().now()).count());
  cancelTimer();
  stopEndingTracks();
}

void AudioFolderControl::stopTrack(double fade) {
  cancelTimer();
  remainingDuration_ = 0;
  stopEndingTracks();
  if (fade > 0) {
    // The track stays the current model while it fades, so a later play starts the same one again.
    retire(model_, fade);
  } else {
    model_->stop();
  }
}

}  // namespace oblanto
