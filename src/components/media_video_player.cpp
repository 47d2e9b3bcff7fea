/*
 * Plays one source through a QMediaPlayer and passes its frames and subtitle text to the attached
 * views. The decoder and audio output are made by load() and dropped by backendRelease(), while
 * the sink and the chosen settings outlive them, so a released player can be loaded again. The
 * file opens asynchronously: a seek or start that comes too early waits in pendingSeek_ and
 * pendingRate_ until applyPending(). Once the file has ended, atFileEnd_ and restartFrom_ hold the
 * playhead until the next backendPlay().
 */
#include "components/media_video_player.h"

#include <QAudioOutput>
#include <QLocale>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QVideoSink>

#include <atomic>
#include <cmath>
#include <filesystem>

#include "components/model/video_timing.h"
#include "core/logging/log.h"

namespace oblanto {
namespace {

// Raised in load() and lowered in backendRelease(), each behind a check of player_, so the two
// stay paired.
std::atomic<int> gLiveDecoders{0};

// Rounds to the nearest millisecond, 2.5 giving 2500; infinity and NaN have no such integer and
// become 0.
qint64 toMs(double seconds) { return std::isfinite(seconds) ? std::llround(seconds * 1000.0) : 0; }

}  // namespace

// The sink is connected once here and kept across releases, so a reload needs no new frame or
// subtitle connections.
MediaVideoPlayer::MediaVideoPlayer(QUrl source, PlaybackTimers& timers, QObject* parent)
    : VideoPlayer(std::move(source), timers, parent), sink_(std::make_unique<QVideoSink>()) {
  connect(sink_.get(), &QVideoSink::videoFrameChanged, this, &MediaVideoPlayer::frameArrived);
  connect(sink_.get(), &QVideoSink::subtitleTextChanged, this, [this](const QString& text) {
    for (const auto& view : views())
      if (view) view->setSubtitleText(text);
  });
  load();
}

// Released here because the base destructor can no longer reach this class's override.
MediaVideoPlayer::~MediaVideoPlayer() { backendRelease(); }

int MediaVideoPlayer::liveDecoders() { return gLiveDecoders.load(); }

// Does nothing while a decoder exists, so backendPlay() and backendSeek() call it first each time
// and thereby revive a released player.
void MediaVideoPlayer::load() {
  if (player_) return;
  player_ = std::make_unique<QMediaPlayer>();
  audio_ = std::make_unique<QAudioOutput>();
  audio_->setVolume(volume_);
  player_->setAudioOutput(audio_.get());
  player_->setVideoSink(sink_.get());
  connect(player_.get(), &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
    if (status == QMediaPlayer::LoadedMedia) {
      // What was asked for while the file was still opening: the seek first, then the start,
      // on the next turn of the loop (not inside the backend's own status report).
      QMetaObject::invokeMethod(this, [this] { applyPending(); }, Qt::QueuedConnection);
    }
    if (status == QMediaPlayer::EndOfMedia) {
      // Set before mediaEnded(), so that a seek or start made during that call would already take
      // the restart path.
      atFileEnd_ = true;
      mediaEnded();
    }
    if (status == QMediaPlayer::BufferedMedia || status == QMediaPlayer::LoadedMedia) emit likelyToKeepUpChanged();
    if (status == QMediaPlayer::InvalidMedia) emit failed();
  });
  connect(player_.get(), &QMediaPlayer::durationChanged, this, [this] { timingChanged(); });
  // Tracks become known only as the file opens, so the language choice is applied again whenever
  // they change.
  connect(player_.get(), &QMediaPlayer::tracksChanged, this, [this] { applySubtitles(); });
  connect(player_.get(), &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& text) {
    LOG_WARNING("Video {} cannot be played: {}", source().toString().toStdString(), text.toStdString());
    emit failed();
  });
  // Counted before the file check: a missing file still leaves a player_ for backendRelease() to
  // count down.
  ++gLiveDecoders;
  if (auto problem = missingFile()) {
    // Nothing to open: said in the log and reported as a failure on the next turn of the loop.
    LOG_WARNING("Video {} cannot be played: the file is {}", source().toLocalFile().toStdString(), *problem);
    // The constructor calls load(), when nobody can have connected to failed() yet; a direct emit
    // would be lost.
    QMetaObject::invokeMethod(this, [this] { emit failed(); }, Qt::QueuedConnection);
    return;
  }
  player_->setSource(source());
}

std::optional<std::string> MediaVideoPlayer::missingFile() const {
  if (!source().isLocalFile()) return std::nullopt;
  const std::filesystem::path file = source().toLocalFile().toStdString();
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return "missing";
  // A size that cannot be read is not called empty; the backend then gives the verdict.
  if (std::filesystem::file_size(file, error) == 0 && !error) return "empty";
  return std::nullopt;
}

// A waiting seek answers first, so the playhead shows its target at once: a seek to 12.5 s during
// opening is held as 12500 and read back as 12.5.
double MediaVideoPlayer::currentTime() const {
  if (!player_) return 0;
  if (pendingSeek_) return static_cast<double>(*pendingSeek_) / 1000.0;
  // The backend stops at the end of the file and reports 0 from then on; the playhead is at the end.
  if (restartFrom_) return static_cast<double>(*restartFrom_) / 1000.0;
  if (atFileEnd_ && player_->duration() > 0) return static_cast<double>(player_->duration()) / 1000.0;
  return static_cast<double>(player_->position()) / 1000.0;
}

std::optional<double> MediaVideoPlayer::duration() const {
  if (!player_ || player_->duration() <= 0) return std::nullopt;
  return static_cast<double>(player_->duration()) / 1000.0;
}

bool MediaVideoPlayer::isSeekable() const { return player_ && player_->isSeekable(); }

bool MediaVideoPlayer::canPlayFastForward() const { return isSeekable() && source().isLocalFile(); }

bool MediaVideoPlayer::isLikelyToKeepUp() const {
  if (!player_) return false;
  const auto status = player_->mediaStatus();
  return status == QMediaPlayer::BufferedMedia || status == QMediaPlayer::LoadedMedia ||
         status == QMediaPlayer::EndOfMedia;
}

void MediaVideoPlayer::setVolume(float volume) {
  volume_ = volume;
  if (audio_) audio_->setVolume(volume);
}

float MediaVideoPlayer::volume() const { return volume_; }

void MediaVideoPlayer::selectSubtitles(std::vector<std::string> preferredLanguages) {
  subtitleLanguages_ = std::move(preferredLanguages);
  applySubtitles();
}

int MediaVideoPlayer::activeSubtitleTrack() const { return player_ ? player_->activeSubtitleTrack() : -1; }

// Without any selection the tracks are switched off; with one, the languages are matched in order
// of the tracks. It is called on each selection and each track change, and a selection made
// without a decoder waits for the next load.
void MediaVideoPlayer::applySubtitles() {
  if (!player_) return;
  const auto tracks = player_->subtitleTracks();
  if (!subtitleLanguages_) {
    if (!tracks.isEmpty()) player_->setActiveSubtitleTrack(-1);
    return;
  }
  std::vector<std::string> languages;
  for (const auto& track : tracks) {
    const auto language = track.value(QMediaMetaData::Language).value<QLocale::Language>();
    // A track of unknown language still gets an empty entry, so that an index in this list is also
    // the track's number.
    languages.push_back(language == QLocale::AnyLanguage ? std::string() : QLocale::languageToCode(language).toStdString());
  }
  const auto index = preferredSubtitleTrack(languages, *subtitleLanguages_);
  player_->setActiveSubtitleTrack(index ? static_cast<int>(*index) : -1);
}

bool MediaVideoPlayer::hasDecoder() const { return player_ != nullptr; }

bool MediaVideoPlayer::isDecoding() const {
  return player_ && player_->playbackState() == QMediaPlayer::PlayingState;
}

// A start during opening is only noted, a later one replacing it. Otherwise a rate above 0 plays,
// and any other, NaN included, pauses.
void MediaVideoPlayer::backendPlay(double rate) {
  load();
  if (isOpening()) {
    pendingRate_ = rate;
    return;
  }
  if (!(rate > 0)) {
    // Rate 0 keeps the picture still; a backward rate is not played either.
    player_->pause();
    return;
  }
  player_->setPlaybackRate(rate);
  if (atFileEnd_ || restartFrom_) {
    // The backend stopped at the end of the file: it starts again from the place a seek chose.
    const qint64 from = restartFrom_.value_or(0);
    // After a seek to 3 s past the end, playback begins at 3000 ms; without one, at 0. Clearing
    // both marks lets currentTime() follow the backend again.
    atFileEnd_ = false;
    restartFrom_.reset();
    player_->play();
    player_->setPosition(from);
    return;
  }
  player_->play();
}

void MediaVideoPlayer::backendPause() {
  // Cancels a start still waiting for the file, which would otherwise begin after the pause; a
  // waiting seek is kept.
  pendingRate_.reset();
  // At the end of the file the backend has stopped already; pausing would rewind it.
  if (player_ && !isOpening() && !atFileEnd_) player_->pause();
}

void MediaVideoPlayer::applyPending() {
  // This runs from a queued call, so the decoder may have been released or be opening anew by now.
  if (!player_ || isOpening()) return;
  if (pendingSeek_ && *pendingSeek_ > 0) player_->setPosition(*pendingSeek_);
  pendingSeek_.reset();
  if (pendingRate_) {
    const double rate = *pendingRate_;
    // Cleared before the call, which stores it afresh if the file is opening again.
    pendingRate_.reset();
    backendPlay(rate);
  }
}

// Needs a player_. A missing file is never set as source, so it stays at NoMedia and later
// requests keep waiting; invalid media does not count as opening.
bool MediaVideoPlayer::isOpening() const {
  const auto status = player_->mediaStatus();
  return status == QMediaPlayer::NoMedia || status == QMediaPlayer::LoadingMedia;
}

void MediaVideoPlayer::backendSeek(double seconds, bool) {
  load();
  // A negative target such as -2 s becomes 0.
  const qint64 ms = std::max<qint64>(0, toMs(seconds));
  if (isOpening()) {
    pendingSeek_ = ms;
    return;
  }
  pendingSeek_.reset();
  // After the end the target is only stored, and a further seek replaces it; backendPlay() carries
  // it out.
  if (atFileEnd_ || restartFrom_) {
    atFileEnd_ = false;
    restartFrom_ = ms;
    return;
  }
  player_->setPosition(ms);
}

// The sink and audio output are detached before the player goes, and the player goes before the
// audio output it used. Volume, subtitle languages and the frame count stay for the next load. A
// second call does nothing.
void MediaVideoPlayer::backendRelease() {
  if (!player_) return;
  player_->stop();
  player_->setVideoSink(nullptr);
  player_->setAudioOutput(nullptr);
  player_->disconnect(this);
  player_.reset();
  audio_.reset();
  pendingSeek_.reset();
  pendingRate_.reset();
  atFileEnd_ = false;
  restartFrom_.reset();
  lastFrame_ = QVideoFrame();
  --gLiveDecoders;
}

// Gives a newly attached view the last frame at once, so that a paused video shows its picture
// without a new frame; views that already have it are skipped.
void MediaVideoPlayer::viewsChanged() {
  if (!lastFrame_.isValid()) return;
  for (const auto& view : views())
    if (view && view->videoFrame() != lastFrame_) view->setVideoFrame(lastFrame_);
}

void MediaVideoPlayer::frameArrived(const QVideoFrame& frame) {
  ++framesReceived_;
  lastFrame_ = frame;
  for (const auto& view : views())
    if (view) view->setVideoFrame(frame);
}

}  // namespace oblanto
