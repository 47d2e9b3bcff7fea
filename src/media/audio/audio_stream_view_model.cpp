#include "media/audio/audio_stream_view_model.h"

#include <algorithm>
#include <cmath>

#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "playback/view_state.h"

namespace oblanto {

AudioStreamViewModel::AudioStreamViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                                           StreamPlayerMaker makePlayer, QObject* parent)
    : VolumeViewModel(std::move(content), std::move(ref), control, parent), makePlayer_(std::move(makePlayer)) {
  loadStream();
}

AudioStreamViewModel::~AudioStreamViewModel() {
  if (player_) disconnect(player_.get(), nullptr, this, nullptr);
}

void AudioStreamViewModel::loadStream() {
  if (player_) {
    // The old player stops on a worker when it goes.
    disconnect(player_.get(), nullptr, this, nullptr);
    player_.reset();
  }
  failed_ = false;
  const std::optional<std::string> text = templatedURL();
  const QUrl url = text ? QUrl(QString::fromStdString(*text), QUrl::StrictMode) : QUrl();
  if (!text || !url.isValid() || url.scheme().isEmpty()) {
    // Nothing to play is a failure of the component, not a silent success.
    LOG_WARNING("Audio stream {}: no stream URL to play ({})", name(), text.value_or("none"));
    url_.reset();
    setPlaying(false);
    if (!hasError()) reportError();
    return;
  }
  url_ = url;
  player_ = makePlayer_();
  if (player_) player_->askForStreamTitles();
  if (!player_ || !player_->setMedia(url)) {
    LOG_WARNING("Audio stream {}: cannot open {}", name(), url.toString().toStdString());
    failed();
    return;
  }
  if (settings::advancedLogging.get()) player_->logToConsole();
  connect(player_.get(), &StreamPlayer::stateChanged, this, &AudioStreamViewModel::stateChanged);
  connect(player_.get(), &StreamPlayer::metaChanged, this, &AudioStreamViewModel::metaChanged);
  if (wanted_) startPlayer();
}

void AudioStreamViewModel::setPlaying(bool v) {
  if (isPlaying_ == v) return;
  isPlaying_ = v;
  emit isPlayingChanged();
}

void AudioStreamViewModel::startPlayer() {
  if (!player_ || failed_) {
    setPlaying(false);
    return;
  }
  player_->play();
  applyVolume(volume() * playerLevel());
  setPlaying(true);
}

void AudioStreamViewModel::play() {
  VolumeViewModel::play();
  wanted_ = true;
  startPlayer();
}

void AudioStreamViewModel::resume() {
  VolumeViewModel::resume();
  wanted_ = true;
  startPlayer();
}

void AudioStreamViewModel::pause(bool external) {
  VolumeViewModel::pause(external);
  wanted_ = false;
  if (player_) player_->pause();
  setPlaying(false);
}

void AudioStreamViewModel::stop() {
  VolumeViewModel::stop();
  wanted_ = false;
  if (player_) player_->pause();
  setPlaying(false);
}

void AudioStreamViewModel::clearError() {
  VolumeViewModel::clearError();
  if (ViewState* state = viewState()) state->setError(false);
  loadStream();
}

void AudioStreamViewModel::applyVolume(float level) {
  if (player_ && player_->hasAudioOutput())
    player_->setAudioVolume(static_cast<int>(std::lround(std::clamp(level, 0.0f, 1.0f) * 100)));
}

float AudioStreamViewModel::currentVolume() const {
  return player_ && player_->hasAudioOutput() ? static_cast<float>(player_->audioVolume()) / 100.0f : 0.0f;
}

void AudioStreamViewModel::stateChanged(StreamState state) {
  switch (state) {
    case StreamState::playing:
      // The output exists only now; it takes the component's level.
      applyVolume(volume() * playerLevel());
      break;
    case StreamState::error: failed(); break;
    case StreamState::ended:
      // A live stream has no end: its server went away.
      if (wanted_) failed();
      break;
    default: break;
  }
}

void AudioStreamViewModel::failed() {
  if (failed_) return;
  failed_ = true;
  setPlaying(false);
  DDLogCloud(name() + " failed to load Audio with url: " + (url_ ? url_->toString().toStdString() : std::string()),
             LogLevel::notice, std::nullopt, /*ignoreAtStart=*/true, /*ignoreWhileSleeping=*/false);
  reportError();
}

void AudioStreamViewModel::metaChanged() {
  if (!player_) return;
  const StreamMeta meta = player_->meta();
  // Artwork that the stream no longer names goes; the last title stays.
  QImage image;
  if (meta.artworkUrl.isLocalFile()) image.load(meta.artworkUrl.toLocalFile());
  if (image.isNull() != imageResult_.isNull() || image != imageResult_) {
    imageResult_ = image;
    emit imageResultChanged();
  }
  if (!meta.nowPlaying.isEmpty() && meta.nowPlaying != filetitle_) {
    filetitle_ = meta.nowPlaying;
    emit filetitleChanged();
  }
}

}  // namespace oblanto
