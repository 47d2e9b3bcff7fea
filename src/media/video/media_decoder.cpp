/*
 * Runs a media player on one thread shared by the decoders and turns its signals into numbered
 * snapshots for the owner. Opening builds the player and its outputs and wires them up; from then
 * on frames go to the feed, while subtitle texts and reports leave as signals carrying the serial.
 */
#include "media/video/media_decoder.h"

#include <QAudioOutput>
#include <QLocale>
#include <QMediaMetaData>
#include <QThread>
#include <QVideoFrame>
#include <QVideoSink>

namespace oblanto {

QThread& MediaDecoder::decodersThread() {
  // Never stopped: decoders may still be going away when the process ends.
  static QThread* thread = [] {
    qRegisterMetaType<MediaDecoderState>();
    qRegisterMetaType<MediaDecoderReport>();
    auto* t = new QThread;
    t->setObjectName(QStringLiteral("video decoders"));
    t->start();
    return t;
  }();
  return *thread;
}

MediaDecoder::MediaDecoder(unsigned serial, FrameFeed feed) : serial_(serial), feed_(std::move(feed)) {
  // The player and its outputs are not made here but in `open`, which runs on the decoders'
  // thread, so that they belong to that thread too.
  moveToThread(&decodersThread());
}

MediaDecoder::~MediaDecoder() {
  // A decoder deleted before it was opened has nothing to take down.
  if (!player_) return;
  // The waits for the pipeline happen here, on the decoders' thread.
  player_->disconnect(this);
  sink_->disconnect(this);
  // The signals are cut first, so stopping sends no more reports. The player then goes before its
  // outputs; left to the members' order, it would go last.
  player_->stop();
  player_->setVideoSink(nullptr);
  player_->setAudioOutput(nullptr);
  player_.reset();
  audio_.reset();
  sink_.reset();
}

void MediaDecoder::open(const QUrl& source, float volume) {
  player_ = std::make_unique<QMediaPlayer>();
  audio_ = std::make_unique<QAudioOutput>();
  sink_ = std::make_unique<QVideoSink>();
  audio_->setVolume(volume);
  player_->setAudioOutput(audio_.get());
  player_->setVideoSink(sink_.get());
  // Frames go straight on to the conversion, from whatever thread the backend gives them.
  connect(sink_.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) { feed_(frame); },
          Qt::DirectConnection);
  connect(sink_.get(), &QVideoSink::subtitleTextChanged, this,
          [this](const QString& text) { emit subtitleText(serial_, text); });
  connect(player_.get(), &QMediaPlayer::mediaStatusChanged, this, [this] { report(MediaDecoderReport::status); });
  connect(player_.get(), &QMediaPlayer::durationChanged, this, [this] { report(MediaDecoderReport::duration); });
  connect(player_.get(), &QMediaPlayer::tracksChanged, this, [this] { report(MediaDecoderReport::tracks); });
  connect(player_.get(), &QMediaPlayer::positionChanged, this, [this] { report(MediaDecoderReport::position); });
  connect(player_.get(), &QMediaPlayer::playbackStateChanged, this, [this] { report(MediaDecoderReport::position); });
  connect(player_.get(), &QMediaPlayer::playbackRateChanged, this, [this] { report(MediaDecoderReport::position); });
  connect(player_.get(), &QMediaPlayer::seekableChanged, this, [this] { report(MediaDecoderReport::position); });
  connect(player_.get(), &QMediaPlayer::errorOccurred, this,
          [this](QMediaPlayer::Error, const QString& text) { report(MediaDecoderReport::error, text); });
  // Set last, so that the connections above already catch what loading reports.
  if (!source.isEmpty()) player_->setSource(source);
}

void MediaDecoder::setVolume(float volume) {
  if (audio_) audio_->setVolume(volume);
}

void MediaDecoder::report(MediaDecoderReport why, const QString& error) {
  MediaDecoderState state;
  state.status = player_->mediaStatus();
  state.playback = player_->playbackState();
  state.positionMs = player_->position();
  state.durationMs = player_->duration();
  state.rate = player_->playbackRate();
  state.seekable = player_->isSeekable();
  // Filled for this reason only: an empty list in another report does not mean that there are no
  // subtitles.
  if (why == MediaDecoderReport::tracks) {
    for (const auto& track : player_->subtitleTracks()) {
      // One entry per track, named or not, so that an index in the list is also the track's
      // number: English and an unnamed track give "en", "".
      const auto language = track.value(QMediaMetaData::Language).value<QLocale::Language>();
      state.trackLanguages.push_back(
          language == QLocale::AnyLanguage ? std::string() : QLocale::languageToCode(language).toStdString());
    }
  }
  // The number rises only after a call has returned. A report sent while call 7 is seeking still
  // carries 6, so the owner does not take its position.
  state.callsDone = callsDone_;
  emit reported(serial_, why, state, error);
}

}  // namespace oblanto
