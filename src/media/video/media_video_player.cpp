#include "media/video/media_video_player.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QVideoSink>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>

#include "base/logging/log.h"
#include "media/shared/model/video_timing.h"
#include "media/video/media_decoder.h"
#include "media/video/video_frame_view.h"

namespace oblanto {
namespace {

std::atomic<int> gLiveDecoders{0};

qint64 toMs(double seconds) { return std::isfinite(seconds) ? std::llround(seconds * 1000.0) : 0; }

}  // namespace

MediaVideoPlayer::MediaVideoPlayer(QUrl source, PlaybackTimers& timers, QObject* parent)
    : VideoPlayer(std::move(source), timers, parent) {
  connect(&converter_, &VideoFrameConverter::converted, this, &MediaVideoPlayer::showFrame);
  load();
}

MediaVideoPlayer::~MediaVideoPlayer() { backendRelease(); }

int MediaVideoPlayer::liveDecoders() { return gLiveDecoders.load(); }

template <typename Call>
void MediaVideoPlayer::send(Call call) {
  if (decoder_ == nullptr) return;
  const unsigned long long number = ++sent_;
  QMetaObject::invokeMethod(
      decoder_,
      [decoder = decoder_, number, call = std::move(call)] {
        call(*decoder);
        decoder->callDone(number);
      },
      Qt::QueuedConnection);
}

void MediaVideoPlayer::load() {
  if (decoder_ != nullptr) return;
  // Qt Multimedia's backend is set up on the main thread, before a decoder thread could.
  static const bool backendReady = [] {
    QMediaDevices::defaultAudioOutput();
    return true;
  }();
  (void)backendReady;
  status_ = QMediaPlayer::NoMedia;
  durationMs_ = 0;
  seekable_ = false;
  positionMs_ = 0;
  positionClock_.invalidate();
  playingRate_ = 0;
  decoding_ = false;
  trackLanguages_.clear();
  seekSent_ = sent_;
  decoderLive_ = std::make_shared<std::atomic<bool>>(true);
  decoder_ = new MediaDecoder(++decoderSerial_, [live = decoderLive_, frames = framesReceived_,
                                                 feed = converter_.feeder()](const QVideoFrame& f) {
    // A decoder let go may still give a frame or two on its way out.
    if (!live->load()) return;
    ++*frames;
    feed(f);
  });
  connect(decoder_, &MediaDecoder::reported, this, &MediaVideoPlayer::reported, Qt::QueuedConnection);
  connect(
      decoder_, &MediaDecoder::subtitleText, this,
      [this](unsigned serial, const QString& text) {
        if (serial != decoderSerial_ || decoder_ == nullptr) return;
        for (const auto& view : views())
          if (view) view->setSubtitleText(text);
      },
      Qt::QueuedConnection);
  ++gLiveDecoders;
  const float volume = volume_;
  if (auto problem = missingFile()) {
    // Nothing to open: said in the log and reported as a failure on the next turn of the loop.
    LOG_WARNING("Video {} cannot be played: the file is {}", source().toLocalFile().toStdString(), *problem);
    send([volume](MediaDecoder& d) { d.open(QUrl(), volume); });
    QMetaObject::invokeMethod(this, [this] { emit failed(); }, Qt::QueuedConnection);
    return;
  }
  send([url = source(), volume](MediaDecoder& d) { d.open(url, volume); });
}

void MediaVideoPlayer::reported(unsigned serial, MediaDecoderReport report, const MediaDecoderState& state,
                                const QString& error) {
  if (serial != decoderSerial_ || decoder_ == nullptr) return;
  const auto before = status_;
  status_ = state.status;
  durationMs_ = state.durationMs;
  seekable_ = state.seekable;
  // A report sent before the decoder ran our last seek still says where it was before.
  if (state.callsDone >= seekSent_) {
    positionMs_ = state.positionMs;
    positionClock_.start();
  }
  const double rate = state.playback == QMediaPlayer::PlayingState ? state.rate : 0.0;
  if (rate > 0 && !(playingRate_ > 0)) playingClock_.start();
  playingRate_ = rate;
  switch (report) {
    case MediaDecoderReport::status:
      if (status_ == before) break;
      // What was asked for while the file was still opening: the seek first, then the start.
      if (status_ == QMediaPlayer::LoadedMedia) applyPending();
      if (status_ == QMediaPlayer::EndOfMedia) {
        atFileEnd_ = true;
        decoding_ = false;
        mediaEnded();
      }
      if (status_ == QMediaPlayer::BufferedMedia || status_ == QMediaPlayer::LoadedMedia) emit likelyToKeepUpChanged();
      if (status_ == QMediaPlayer::InvalidMedia) emit failed();
      break;
    case MediaDecoderReport::duration: timingChanged(); break;
    case MediaDecoderReport::tracks:
      trackLanguages_ = state.trackLanguages;
      applySubtitles();
      break;
    case MediaDecoderReport::error:
      LOG_WARNING("Video {} cannot be played: {}", source().toString().toStdString(), error.toStdString());
      emit failed();
      break;
    case MediaDecoderReport::position: break;
  }
}

std::optional<std::string> MediaVideoPlayer::missingFile() const {
  if (!source().isLocalFile()) return std::nullopt;
  const std::filesystem::path file = source().toLocalFile().toStdString();
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return "missing";
  if (std::filesystem::file_size(file, error) == 0 && !error) return "empty";
  return std::nullopt;
}

double MediaVideoPlayer::currentTime() const {
  if (decoder_ == nullptr) return 0;
  if (pendingSeek_) return static_cast<double>(*pendingSeek_) / 1000.0;
  // The backend stops at the end of the file and reports 0 from then on; the playhead is at the end.
  if (restartFrom_) return static_cast<double>(*restartFrom_) / 1000.0;
  if (atFileEnd_ && durationMs_ > 0) return static_cast<double>(durationMs_) / 1000.0;
  double ms = static_cast<double>(positionMs_);
  // Between two reports the playhead moves with the clock.
  if (playingRate_ > 0 && positionClock_.isValid()) ms += static_cast<double>(positionClock_.elapsed()) * playingRate_;
  if (durationMs_ > 0) ms = std::min(ms, static_cast<double>(durationMs_));
  return ms / 1000.0;
}

double MediaVideoPlayer::presentedTime() const {
  // While a seek has not shown its frame, or where no frame tells, the clock's playhead counts.
  if (decoder_ == nullptr || shownStartTime_ < 0 || seekWait_.awaited() || pendingSeek_ || restartFrom_ || atFileEnd_)
    return currentTime();
  double ms = static_cast<double>(shownStartTime_) / 1000.0;
  if (playingRate_ > 0 && shownClock_.isValid()) {
    // A picture shown while paused (a film cued ahead) starts to move once playing does.
    qint64 ns = shownClock_.nsecsElapsed();
    if (playingClock_.isValid()) ns = std::min(ns, playingClock_.nsecsElapsed());
    ms += static_cast<double>(ns) / 1e6 * playingRate_;
  }
  if (durationMs_ > 0) ms = std::min(ms, static_cast<double>(durationMs_));
  return ms / 1000.0;
}

std::optional<double> MediaVideoPlayer::seekLatency() const { return seekWait_.median(); }

std::optional<double> MediaVideoPlayer::duration() const {
  if (decoder_ == nullptr || durationMs_ <= 0) return std::nullopt;
  return static_cast<double>(durationMs_) / 1000.0;
}

bool MediaVideoPlayer::isSeekable() const { return decoder_ != nullptr && seekable_; }

bool MediaVideoPlayer::canPlayFastForward() const { return isSeekable() && source().isLocalFile(); }

bool MediaVideoPlayer::isLikelyToKeepUp() const {
  if (decoder_ == nullptr) return false;
  return status_ == QMediaPlayer::BufferedMedia || status_ == QMediaPlayer::LoadedMedia ||
         status_ == QMediaPlayer::EndOfMedia;
}

void MediaVideoPlayer::setVolume(float volume) {
  volume_ = volume;
  send([volume](MediaDecoder& d) { d.setVolume(volume); });
}

float MediaVideoPlayer::volume() const { return volume_; }

void MediaVideoPlayer::selectSubtitles(std::vector<std::string> preferredLanguages) {
  subtitleLanguages_ = std::move(preferredLanguages);
  applySubtitles();
}

void MediaVideoPlayer::applySubtitles() {
  if (decoder_ == nullptr) return;
  int index = -1;
  if (subtitleLanguages_) {
    const auto chosen = preferredSubtitleTrack(trackLanguages_, *subtitleLanguages_);
    index = chosen ? static_cast<int>(*chosen) : -1;
  } else if (trackLanguages_.empty()) {
    return;
  }
  activeSubtitle_ = index;
  send([index](MediaDecoder& d) { d.player().setActiveSubtitleTrack(index); });
}

bool MediaVideoPlayer::hasDecoder() const { return decoder_ != nullptr; }

bool MediaVideoPlayer::isDecoding() const { return decoder_ != nullptr && decoding_; }

void MediaVideoPlayer::setPosition(qint64 ms) {
  send([ms](MediaDecoder& d) { d.player().setPosition(ms); });
  seekWait_.started(ms, std::max(toMs(currentTime()), shownStartTime_ / 1000));
  seekSent_ = sent_;
  positionMs_ = ms;
  positionClock_.start();
}

void MediaVideoPlayer::backendPlay(double rate) {
  load();
  if (isOpening()) {
    pendingRate_ = rate;
    return;
  }
  if (!(rate > 0)) {
    // Rate 0 keeps the picture still; a backward rate is not played either.
    send([](MediaDecoder& d) { d.player().pause(); });
    decoding_ = false;
    return;
  }
  send([rate](MediaDecoder& d) { d.player().setPlaybackRate(rate); });
  decoding_ = true;
  if (atFileEnd_ || restartFrom_) {
    // The backend stopped at the end of the file: it starts again from the place a seek chose.
    const qint64 from = restartFrom_.value_or(0);
    atFileEnd_ = false;
    restartFrom_.reset();
    send([](MediaDecoder& d) { d.player().play(); });
    setPosition(from);
    return;
  }
  send([](MediaDecoder& d) { d.player().play(); });
}

void MediaVideoPlayer::backendPause() {
  pendingRate_.reset();
  // At the end of the file the backend has stopped already; pausing would rewind it.
  if (decoder_ != nullptr && !isOpening() && !atFileEnd_) {
    send([](MediaDecoder& d) { d.player().pause(); });
    // The playhead stays where the clock says it is now.
    positionMs_ = toMs(currentTime());
    positionClock_.start();
    playingRate_ = 0;
  }
  decoding_ = false;
}

void MediaVideoPlayer::applyPending() {
  if (decoder_ == nullptr || isOpening()) return;
  if (pendingCue_ && !pendingRate_) {
    showStill(pendingSeek_.value_or(0));
  } else if (pendingSeek_ && *pendingSeek_ > 0) {
    setPosition(*pendingSeek_);
  }
  pendingSeek_.reset();
  pendingCue_ = false;
  if (pendingRate_) {
    const double rate = *pendingRate_;
    pendingRate_.reset();
    backendPlay(rate);
  }
}

void MediaVideoPlayer::showStill(qint64 ms) {
  // A backend that has only opened its file is stopped and shows nothing; paused, it shows the
  // picture it stands at.
  send([](MediaDecoder& d) { d.player().pause(); });
  if (ms > 0) setPosition(ms);
}

bool MediaVideoPlayer::isOpening() const {
  return status_ == QMediaPlayer::NoMedia || status_ == QMediaPlayer::LoadingMedia;
}

void MediaVideoPlayer::backendSeek(double seconds, bool) {
  load();
  const qint64 ms = std::max<qint64>(0, toMs(seconds));
  if (isOpening()) {
    pendingSeek_ = ms;
    return;
  }
  pendingSeek_.reset();
  if (atFileEnd_ || restartFrom_) {
    atFileEnd_ = false;
    restartFrom_ = ms;
    return;
  }
  setPosition(ms);
}

void MediaVideoPlayer::backendCue(double seconds) {
  load();
  const qint64 ms = std::max<qint64>(0, toMs(seconds));
  if (isOpening()) {
    pendingSeek_ = ms;
    pendingCue_ = true;
    return;
  }
  if (atFileEnd_ || restartFrom_) {
    backendSeek(seconds, true);
    return;
  }
  showStill(ms);
}

void MediaVideoPlayer::backendRelease() {
  if (decoder_ == nullptr) return;
  decoderLive_->store(false);
  converter_.discard();
  // Stopped and freed on its own thread; its last reports are not listened to.
  decoder_->deleteLater();
  decoder_ = nullptr;
  status_ = QMediaPlayer::NoMedia;
  durationMs_ = 0;
  seekable_ = false;
  positionMs_ = 0;
  playingRate_ = 0;
  decoding_ = false;
  trackLanguages_.clear();
  activeSubtitle_ = -1;
  pendingSeek_.reset();
  pendingCue_ = false;
  pendingRate_.reset();
  atFileEnd_ = false;
  restartFrom_.reset();
  lastFrame_ = QVideoFrame();
  shownStartTime_ = -1;
  seekWait_.forget();
  lastPicture_ = QImage();
  --gLiveDecoders;
}

void MediaVideoPlayer::viewsChanged() {
  // The decoder's frames are held only for sinks that draw no picture of their own.
  bool plainSinks = false;
  for (const auto& view : views())
    if (view && VideoFrameView::ofSink(view) == nullptr) plainSinks = true;
  converter_.setHandsOnFrames(plainSinks);
  for (const auto& view : views())
    if (view) showLast(view);
}

void MediaVideoPlayer::showLast(QVideoSink* sink) {
  if (auto* view = VideoFrameView::ofSink(sink); view != nullptr && !lastPicture_.isNull()) {
    if (view->picture().cacheKey() != lastPicture_.cacheKey()) view->showPicture(lastPicture_, shownStartTime_);
    return;
  }
  // Converted while only views drew: the frame is made again from its picture, once.
  if (!lastFrame_.isValid() && !lastPicture_.isNull()) lastFrame_ = VideoFrameConverter::frameOf(lastPicture_);
  if (lastFrame_.isValid() && sink->videoFrame() != lastFrame_) sink->setVideoFrame(lastFrame_);
}

void MediaVideoPlayer::showFrame(const QVideoFrame& frame, const QImage& picture, qint64 startTime) {
  if (decoder_ == nullptr) return;
  if (frame.isValid() || !picture.isNull()) {
    ++framesShown_;
    if (startTime >= 0) {
      seekWait_.shown(startTime / 1000);
      shownStartTime_ = startTime;
      shownClock_.start();
    }
  }
  lastFrame_ = frame;
  lastPicture_ = picture;
  for (const auto& view : views()) {
    if (!view) continue;
    auto* drawn = VideoFrameView::ofSink(view);
    if (drawn != nullptr && !picture.isNull()) {
      drawn->showPicture(picture, startTime);
      continue;
    }
    // An empty frame clears the picture, also where the sink holds no frame to be cleared.
    if (drawn != nullptr && !frame.isValid()) drawn->showPicture(QImage());
    if (frame.isValid() || picture.isNull()) {
      view->setVideoFrame(frame);
    } else {
      showLast(view);
    }
  }
}

}  // namespace oblanto
