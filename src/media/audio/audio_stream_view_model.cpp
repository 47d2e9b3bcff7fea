/*
 * Plays a network stream through a replaceable player and turns the player's signals into
 * properties. Loading builds the player; play and resume record the wish to sound in wanted_,
 * which the next load consults, so a stream reopened after an error starts by itself. Player
 * errors and unexpected ends meet in failed(), which reports once and blocks playing until a new
 * load. Metadata sets the title and starts an artwork fetch whose answer passes through a pool
 * thread back to the application's thread.
 */
#include "media/audio/audio_stream_view_model.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

#include "base/file_text.h"
#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "core/bounded_fetch.h"
#include "core/image/picture_decode.h"
#include "core/network_access_rule.h"
#include "playback/view_state.h"

namespace oblanto {

namespace {

// What an artwork may take to come: a picture of a few megabytes, shown at the panel's size.
constexpr std::chrono::seconds kArtworkTimeout{30};
constexpr qint64 kMaxArtworkBytes = 10LL * 1024 * 1024;
const QSize kArtworkSize(1024, 1024);

}  // namespace

AudioStreamViewModel::AudioStreamViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                                           StreamPlayerMaker makePlayer,
                                           std::optional<std::filesystem::path> mediaFolder, QObject* parent)
    : VolumeViewModel(std::move(content), std::move(ref), control, parent),
      makePlayer_(std::move(makePlayer)),
      mediaFolder_(std::move(mediaFolder)) {
  // A virtual call from a constructor runs this class's version, even when a derived class
  // overrides it.
  loadStream();
}

AudioStreamViewModel::~AudioStreamViewModel() {
  // The player is shared and may outlive this object; cutting the signals first keeps them from
  // reaching a half-destroyed model.
  if (player_) disconnect(player_.get(), nullptr, this, nullptr);
}

void AudioStreamViewModel::loadStream() {
  if (player_) {
    // The old player stops on a worker when it goes.
    disconnect(player_.get(), nullptr, this, nullptr);
    player_.reset();
  }
  // Cleared before the URL is checked, so a failure of this attempt is reported again and a good
  // one may play.
  failed_ = false;
  const std::optional<std::string> text = templatedURL();
  const QUrl url = text ? QUrl(QString::fromStdString(*text), QUrl::StrictMode) : QUrl();
  // The scheme is tested too because a relative address such as "radio/live" counts as a valid
  // QUrl.
  if (!text || !url.isValid() || url.scheme().isEmpty()) {
    // Nothing to open: the component plays in silence.
    LOG_WARNING("Audio stream {}: no stream URL to play ({})", name(), text.value_or("none"));
    url_.reset();
    return;
  }
  url_ = url;
  player_ = makePlayer_();
  if (player_) player_->askForStreamTitles();
  if (!player_ || !player_->setMedia(url)) {
    LOG_WARNING("Audio stream {}: cannot open {}", name(), url.toString().toStdString());
    // player_ may stay set here without its signals connected; failed_ keeps startPlayer() from
    // using it.
    failed();
    return;
  }
  if (settings::advancedLogging.get()) player_->logToConsole();
  connect(player_.get(), &StreamPlayer::stateChanged, this, &AudioStreamViewModel::stateChanged);
  connect(player_.get(), &StreamPlayer::metaChanged, this, &AudioStreamViewModel::metaChanged);
  // False during construction; true when an error is cleared while playing was still wanted.
  if (wanted_) startPlayer();
}

void AudioStreamViewModel::setPlaying(bool v) {
  if (isPlaying_ == v) return;
  isPlaying_ = v;
  emit isPlayingChanged();
}

void AudioStreamViewModel::startPlayer() {
  // The callers have already set wanted_, so a play asked for now takes effect when clearError()
  // loads the stream again.
  if (failed_) {
    setPlaying(false);
    return;
  }
  // Without a stream URL there is no player, and the component plays on in silence.
  if (player_) {
    player_->play();
    applyVolume(volume() * playerLevel());
  }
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
  // The old error goes before the reload: loadStream() can fail at once and report, and a reset
  // after it would wipe out the new error.
  if (ViewState* state = viewState()) state->setError(false);
  loadStream();
}

void AudioStreamViewModel::applyVolume(float level) {
  // The level is held within 0 to 1 and rounded to whole percent: 0.456 becomes 46, 1.7 becomes
  // 100. Before the output exists the call does nothing, which is why stateChanged() repeats it.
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
  // A player may signal an error and then an end; only the first gets through. wanted_ is left
  // alone so that a reload can carry on.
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
  showArtwork(meta.artworkUrl);
  if (!meta.nowPlaying.isEmpty() && meta.nowPlaying != filetitle_) {
    filetitle_ = meta.nowPlaying;
    emit filetitleChanged();
  }
}

void AudioStreamViewModel::setImage(const QImage& image) {
  // Comparing the null states first avoids a pixel comparison when one picture is missing; null
  // over null emits nothing.
  if (image.isNull() == imageResult_.isNull() && image == imageResult_) return;
  imageResult_ = image;
  emit imageResultChanged();
}

void AudioStreamViewModel::showArtwork(const QUrl& url) {
  if (url == artworkUrl_) return;
  // Stored before the fetch, so artwork that fails to load is not tried again while the stream
  // keeps naming it.
  artworkUrl_ = url;
  // Counts for an empty URL as well: if ask 3 is still loading and the stream drops its artwork,
  // the counter moves to 4 and the late answer to 3 is ignored.
  const std::uint64_t ask = ++artworkAsk_;
  setImage(QImage());
  if (url.isEmpty()) return;
  if (!isMediaAddress(url, mediaFolder_)) {
    LOG_WARNING("Audio stream {}: its artwork {} is neither on the web nor in the media folder; not shown", name(),
                url.toString(QUrl::RemoveUserInfo).toStdString());
    return;
  }
  if (url.isLocalFile()) {
    const auto bytes = readFileBytes(url.toLocalFile().toStdString(), std::uintmax_t(kMaxArtworkBytes));
    if (!bytes) {
      LOG_WARNING("Audio stream {}: its artwork {} cannot be read", name(), url.toLocalFile().toStdString());
      return;
    }
    setImage(decodePicture(QByteArray(bytes->data.get(), qsizetype(bytes->size)), kArtworkSize));
    return;
  }
  FetchLimits limits;
  limits.timeout = kArtworkTimeout;
  limits.maxBytes = kMaxArtworkBytes;
  // The fetch can outlast the model; the pointer turns null when the model is destroyed.
  QPointer<AudioStreamViewModel> self(this);
  const std::string shown = url.toString(QUrl::RemoveUserInfo).toStdString();
  boundedFetch(widgetNetworkThread(), url, limits, [self, ask, shown](FetchResult result) {
    if (!result.body) {
      LOG_WARNING("artwork {} not loaded: {}", shown, result.error.toStdString());
      return;
    }
    // Decoded off the main thread; shown only while the stream still names it.
    QThreadPool::globalInstance()->start([self, ask, body = std::move(*result.body)] {
      QImage image = decodePicture(body, kArtworkSize);
      // The application is the context because the model may be gone by now. The pool thread only
      // passes self along; it is tested and used back on the application's thread.
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [self, ask, image = std::move(image)] {
            if (self && self->artworkAsk_ == ask) self->setImage(image);
          },
          Qt::QueuedConnection);
    });
  });
}

}  // namespace oblanto
