#include "platform/audio/channel_mapped_player.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>

#include "base/logging/log.h"
#include "platform/audio/varispeed.h"

namespace oblanto {

ChannelMappedPlayer::ChannelMappedPlayer(const QUrl& file, std::vector<ChannelRoute> routes,
                                         std::optional<float> speed, QObject* parent)
    : QObject(parent), file_(file), routes_(std::move(routes)) {
  if (speed && *speed != 1.0f) {
    if (Varispeed::canPlay(*speed)) {
      speed_ = *speed;
    } else {
      LOG_WARNING("AudioChannel: speed {} cannot be played; playing at the file's own speed", *speed);
    }
  }
  PulsePlaybackStream::Events events;
  events.opened = [this](const PlaybackDevice& device) { outputOpened(device); };
  output_ = std::make_unique<PulsePlaybackStream>(std::move(events));
  // The watch calls from its own thread.
  outputWatch_ = std::make_unique<DefaultOutputWatch>([this](const std::string&) {
    QMetaObject::invokeMethod(this, &ChannelMappedPlayer::defaultOutputChanged, Qt::QueuedConnection);
  });
}

ChannelMappedPlayer::~ChannelMappedPlayer() {
  outputWatch_.reset();
  // The stream stops pulling before the decoder it pulls from goes.
  output_->close();
  decoded_.reset();
  output_.reset();
}

void ChannelMappedPlayer::play() {
  playing_ = true;
  output_->close();
  decoded_.reset();
  format_.reset();
  takenBefore_ = 0;
  finishedSent_ = false;
  {
    std::lock_guard lock(outputMutex_);
    deviceId_.clear();
  }
  const std::uint64_t pass = ++pass_;
  const std::string source = file_.isLocalFile() ? file_.toLocalFile().toStdString() : file_.toString().toStdString();
  // Both callbacks come from the decoding thread, which ends before the player does; what is
  // still queued for the player is dropped with it.
  decoded_ = std::make_unique<DecodeAhead>(
      source, speed_,
      [this, pass](const DecodeAhead::Format* format, const std::string& error) {
        if (format != nullptr) {
          QMetaObject::invokeMethod(
              this, [this, pass, format = *format] { formatKnown(pass, format); }, Qt::QueuedConnection);
        } else {
          QMetaObject::invokeMethod(
              this, [this, pass, error] { decodeFailed(pass, error); }, Qt::QueuedConnection);
        }
      },
      [this] { output_->refill(); });
}

void ChannelMappedPlayer::pause() {
  playing_ = false;
  output_->setPlaying(false);
}

void ChannelMappedPlayer::resume() {
  if (!decoded_) {
    play();
    return;
  }
  playing_ = true;
  output_->setPlaying(true);
  // A lost server or device left no stream: a new one, from what was decoded next.
  if (format_ && !output_->isOpen()) openOutput();
}

void ChannelMappedPlayer::setVolume(float level) {
  volume_ = std::clamp(level, 0.0f, 1.0f);
  output_->setVolume(volume_);
}

QByteArray ChannelMappedPlayer::deviceId() const {
  std::lock_guard lock(outputMutex_);
  return deviceId_;
}

ChannelMap ChannelMappedPlayer::channelMap() const {
  std::lock_guard lock(outputMutex_);
  return map_;
}

void ChannelMappedPlayer::formatKnown(std::uint64_t pass, const DecodeAhead::Format& format) {
  if (pass != pass_) return;
  LOG_DEBUG("Audio: File Format: {} Hz, {} channels", format.rate, format.channels);
  format_ = format;
  openOutput();
}

void ChannelMappedPlayer::decodeFailed(std::uint64_t pass, const std::string& error) {
  if (pass != pass_) return;
  if (!failed_) LOG_ERROR("AudioChannel canot create AVAudioFile {}: {}", file_.toString().toStdString(), error);
  failed_ = true;
}

void ChannelMappedPlayer::openOutput() {
  if (!format_) return;
  // Qt's notion of the default device does not follow every change of the server's, so the
  // watch's is taken; empty until it has heard, and then the server's own default is used.
  output_->open(outputWatch_->current(), static_cast<std::uint32_t>(format_->rate), playing_, volume_, &feed_);
}

void ChannelMappedPlayer::outputOpened(const PlaybackDevice& device) {
  LOG_DEBUG("Audio: Hardware output Format: {} ({} channels)", device.sink, device.channels);
  std::lock_guard lock(outputMutex_);
  deviceId_ = QByteArray::fromStdString(device.sink);
}

void ChannelMappedPlayer::defaultOutputChanged() {
  const std::string now = outputWatch_->current();
  if (!output_->isOpen() || deviceId() == QByteArray::fromStdString(now)) return;
  // The sound moves to the new device and the player goes on: no restart to announce.
  LOG_INFO("Audio: new audio output {} selected, the sound moves there", now.empty() ? "(the server's default)" : now);
  // What the old stream still held is lost; the sound goes on from what was decoded next.
  takenBefore_ += output_->framesTaken();
  openOutput();
  emit outputChanged();
}

void ChannelMappedPlayer::Feed::opening(const PlaybackDevice& device) {
  const ChannelMap map = buildChannelMap(player_.routes_, device.channels, player_.format_->channels);
  LOG_DEBUG("ChannelMap: {}", describeChannelMap(map));
  std::lock_guard lock(player_.outputMutex_);
  player_.map_ = map;
}

std::size_t ChannelMappedPlayer::Feed::pull(float* out, std::size_t frames) {
  DecodeAhead* decoded = player_.decoded_.get();
  if (decoded == nullptr || player_.map_.empty()) return 0;
  const auto channels = static_cast<std::size_t>(player_.format_->channels);
  scratch_.resize(frames * channels);
  const std::size_t n = decoded->read(scratch_.data(), frames);
  // The server applies the volume, so that a change is heard at once, not a buffer later.
  mixMappedChannels(scratch_.data(), static_cast<int>(channels), n, player_.map_, 1.0f, out);
  if (n < frames && decoded->ended() && !player_.finishedSent_.exchange(true)) {
    QMetaObject::invokeMethod(
        &player_, [player = &player_] { emit player->finished(); }, Qt::QueuedConnection);
  }
  return n;
}

bool ChannelMappedPlayer::Feed::ended() {
  DecodeAhead* decoded = player_.decoded_.get();
  return decoded == nullptr || decoded->ended();
}

}  // namespace oblanto
