/*
 * Plays one sound file through a media player or, when the content assigns channels, through a
 * channel-mapped engine; the constructor chooses and the playback methods branch on engine_. For a
 * looping sound a timer, not the end of the file, leads back to play(). Pausing turns the pending
 * restart into remaining seconds, from which resuming sets the timer again. A seek made before the
 * media is loaded waits in pendingPosition_ until the player reports it ready.
 */
#include "media/audio/audio_view_model.h"

#include <algorithm>
#include <cmath>

#include "base/logging/log.h"
#include "components/component_services.h"
#include "components/flingo_view_model.h"
#include "platform/audio/channel_mapped_player.h"
#include "playback/play_control.h"
#include "playback/view_state.h"

namespace oblanto {
namespace {

// A media file name is a plain name inside the folder: no separators, no "..".
bool isPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos;
}

std::chrono::milliseconds millisecondsOf(double seconds) {
  // Negative seconds become 0, and 1.2346 becomes 1235 ms. Infinity has no integer result, so
  // callers must keep it out, as scheduleLoop() does.
  return std::chrono::milliseconds(std::llround(std::max(0.0, seconds) * 1000));
}

}  // namespace

AudioViewModel::AudioViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                               std::optional<QUrl> url, const std::optional<std::filesystem::path>& mediaFolder,
                               const MediaType* library, QObject* parent)
    : VolumeViewModel(std::move(content), std::move(ref), control, parent) {
  const auto& data = element().data;
  // A valid URL given by the caller wins; the media folder is consulted only without one.
  if (url && url->isValid()) {
    url_ = *url;
  } else if (mediaFolder) {
    const std::string file = data && data->mediaFile() ? *data->mediaFile() : std::string();
    if (isPlainName(file)) {
      url_ = QUrl::fromLocalFile(QString::fromStdString((*mediaFolder / file).string()));
    } else if (!file.empty()) {
      LOG_WARNING("Audio {}: media file name {} leaves its folder; not played", id(), file);
    }
  }
  loops_ = element().params && element().params->time.loop;
  // Without a file nothing gets connected, but play() still sets the playing state and runs the
  // looper.
  if (url_.isEmpty()) return;

  const std::string fileName = url_.fileName().toStdString();
  if (url_.isLocalFile()) tags_ = readSoundFileTags(std::filesystem::path(url_.toLocalFile().toStdString()));
  playable_ = tags_.readable;
  if (!playable_) {
    LOG_WARNING("could not create AudioPlayer for url {}", url_.toString().toStdString());
  }
  const std::string folderId = data && data->mediaFolder() ? *data->mediaFolder() : std::string();
  title_ = QString::fromStdString(audioTitle(fileName, libraryOriginalName(library, folderId, fileName), tags_));
  if (!tags_.artwork.empty()) image_ = QImage::fromData(QByteArrayView(tags_.artwork));

  player_.setAudioOutput(&output_);
  output_.setVolume(volume() * playerLevel());
  if (data && data->audiochannel() && !data->audiochannel()->channel.empty()) {
    if (playable_) {
      std::vector<ChannelRoute> routes;
      for (const auto& entry : data->audiochannel()->channel) routes.push_back({entry.input, entry.output});
      engine_ = std::make_unique<ChannelMappedPlayer>(url_, std::move(routes), data->speed());
      engine_->setVolume(volume() * playerLevel());
    } else {
      LOG_ERROR("AudioChannel canot create AVAudioFile {}: not a sound file", url_.toString().toStdString());
    }
    // With a channel assignment player_ gets no source and no connections, so endOfFile() is not
    // reached on this path, even when no engine could be made.
    return;
  }
  if (playable_) player_.setSource(url_);
  connect(&player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
    // Applies a seek that came too early, once; the reset keeps a later status change from jumping
    // back to it.
    if ((status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) && pendingPosition_) {
      player_.setPosition(*pendingPosition_);
      pendingPosition_.reset();
    }
    // A looping sound ignores its end and waits for the loop timer.
    if (status == QMediaPlayer::EndOfMedia && !loops_) endOfFile();
  });
  connect(&player_, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
    // The report of the start position itself does not count as sound: with a cut of 2 s, 2000 is
    // passed over and 2040 emits the signal.
    if (sounding_ || !isPlaying_ || ms <= startPosition_) return;
    sounding_ = true;
    emit soundStarted();
  });
  connect(&player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& text) {
    LOG_WARNING("Audio {}: {} cannot be played: {}", id(), url_.toString().toStdString(), text.toStdString());
  });
}

AudioViewModel::~AudioViewModel() {
  // The timer's callback holds a bare this, so it must be cancelled before the object goes.
  stopLoop();
  engine_.reset();
  // player_ is destroyed after this body, while the QObject base still exists; without the
  // disconnect its last signals could run the lambdas on members already gone.
  player_.disconnect(this);
}

double AudioViewModel::cutBeginning() const {
  const auto& data = element().data;
  return data && data->cutbeginning() ? std::max(0.0, static_cast<double>(*data->cutbeginning())) : 0.0;
}

void AudioViewModel::setPlaying(bool v) {
  if (isPlaying_ == v) return;
  isPlaying_ = v;
  emit isPlayingChanged();
}

void AudioViewModel::seekTo(double seconds) {
  const qint64 ms = millisecondsOf(seconds).count();
  const auto status = player_.mediaStatus();
  // Only in these states is the position set directly; otherwise it is kept, and a later request
  // replaces an earlier one.
  if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
      status == QMediaPlayer::EndOfMedia) {
    player_.setPosition(ms);
  } else {
    pendingPosition_ = ms;
  }
}

void AudioViewModel::play() {
  // Makes each play from the start announce its sound anew; resume() leaves the flag alone, so a
  // sound already heard is not announced twice.
  sounding_ = false;
  if (engine_) {
    engine_->play();
  } else if (playable_) {
    // A seek into a file still being opened races the decoder's new pads in the media backend,
    // which can lock the main thread for good; a file at its start needs none.
    const double from = cutBeginning();
    startPosition_ = millisecondsOf(from).count();
    // A replay finds the position beyond 0 and must seek back even without a cut.
    if (from > 0 || player_.position() != 0) {
      seekTo(from);
    } else {
      // Drops a seek left over from before, which would otherwise move this play away from the
      // start.
      pendingPosition_.reset();
    }
    player_.play();
  }
  VolumeViewModel::play();
  if (loops_) startLoop();
  setPlaying(true);
  if (engine_ && !sounding_) {
    // The channel-mapped player tells nothing of its progress.
    sounding_ = true;
    emit soundStarted();
  }
}

void AudioViewModel::resume() {
  if (engine_) {
    engine_->resume();
  } else if (playable_) {
    player_.play();
  }
  if (loops_) resumeLoop();
  setPlaying(true);
  VolumeViewModel::resume();
}

void AudioViewModel::pausePlayback() {
  if (engine_) engine_->pause();
  player_.pause();
  setPlaying(false);
  if (loops_) pauseLoop();
}

void AudioViewModel::pause(bool external) {
  pausePlayback();
  VolumeViewModel::pause(external);
}

void AudioViewModel::stop() {
  pause(true);
  player_.pause();
  stopLoop();
  VolumeViewModel::stop();
}

// From 12.5 s, forward by 10 goes to 22.5 s; backward by 20 gives -7.5, which seekTo() turns into
// 0.
void AudioViewModel::forward(double seconds) { skip(player_.position() / 1000.0 + seconds); }
void AudioViewModel::backward(double seconds) { skip(player_.position() / 1000.0 - seconds); }
void AudioViewModel::skip(double seconds) { seekTo(seconds); }

void AudioViewModel::applyVolume(float level) {
  output_.setVolume(std::clamp(level, 0.0f, 1.0f));
  if (engine_) engine_->setVolume(level);
}

float AudioViewModel::currentVolume() const {
  const auto file = static_cast<float>(output_.volume());
  // applyVolume() sets both outputs when there is an engine; the louder one is the answer.
  return engine_ ? std::max(file, engine_->volume()) : file;
}

void AudioViewModel::endOfFile() {
  // Handed-over content: an infinite one starts again at position 0, not at the cut beginning. A
  // finite one releases its parent's data, and is stopped, hidden and taken off the layers only
  // when its id contains FLINGO. The removal comes last, after the calls that still use this
  // object.
  if (element().flingoData()) {
    if (element().flingoData()->infinite) {
      player_.setPosition(0);
      player_.play();
      return;
    }
    if (auto* parent = handOver().parentComponent()) parent->handOver().clearFlingoData();
    if (id().find("FLINGO") != std::string::npos) {
      if (auto* flingo = handOver().flingoViewModel()) flingo->stop();
      hide();
      // A handed-over sound that has ended leaves the screen's layers.
      ComponentServices::of(control()).flingos().remove(this);
    }
    return;
  }
  hide();
}

void AudioViewModel::startLoop() {
  scheduleLoop(audioLoopInterval(duration(), tags_.lengthSeconds, cutBeginning()));
}

void AudioViewModel::scheduleLoop(double seconds) {
  // A new restart replaces a pending one, so a sound never restarts twice for one pass.
  if (loopTimer_) control().timers().cancel(*loopTimer_);
  // An infinite or undefined interval means no restart at all.
  if (!std::isfinite(seconds)) {
    loopTimer_.reset();
    return;
  }
  loopTimer_ = control().timers().start(millisecondsOf(seconds), [this] { loopFired(); });
}

void AudioViewModel::pauseLoop() {
  if (!loopTimer_) return;
  if (auto at = control().timers().fireTime(*loopTimer_)) {
    // A restart due at 30 s and paused at 22 s leaves 8 s. An overdue one leaves 0 and fires as
    // soon as it is resumed.
    remainingTime_ = std::max(0.0, std::chrono::duration<double>(*at - control().timers().now()).count());
  }
  control().timers().cancel(*loopTimer_);
  loopTimer_.reset();
}

void AudioViewModel::resumeLoop() {
  // The rest is used up by one resume. Without a rest a full interval starts, unless a restart is
  // already pending, which stays as it is.
  if (remainingTime_) {
    const double rest = *remainingTime_;
    remainingTime_.reset();
    scheduleLoop(rest);
  } else if (!loopTimer_) {
    startLoop();
  }
}

std::optional<TimePoint> AudioViewModel::nextLoopRestart() const {
  if (!loopTimer_) return std::nullopt;
  return control().timers().fireTime(*loopTimer_);
}

void AudioViewModel::stopLoop() {
  if (loopTimer_) control().timers().cancel(*loopTimer_);
  loopTimer_.reset();
}

void AudioViewModel::loopFired() {
  // The timer has run out, so its id is forgotten first; otherwise scheduleLoop() would cancel a
  // spent id and pauseLoop() would ask for its time.
  loopTimer_.reset();
  // A hidden component is only made visible here; this branch neither plays nor sets another
  // timer.
  if (auto* state = viewState(); state != nullptr && state->hidden()) {
    state->setHidden(false);
    return;
  }
  // Halts at the start instead of replaying. The timer is already cleared, so pausePlayback()
  // records no rest here, and the seek lets a resume begin at the cut.
  if (pausedAtStart()) {
    pausePlayback();
    VolumeViewModel::pause(true);
    seekTo(cutBeginning());
    return;
  }
  play();
}

}  // namespace oblanto
