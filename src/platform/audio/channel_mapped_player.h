#pragma once

#include <QByteArray>
#include <QObject>
#include <QUrl>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/audio/channel_map.h"
#include "platform/audio/decode_ahead.h"
#include "platform/audio/default_output_watch.h"
#include "platform/audio/pulse_playback_stream.h"

namespace oblanto {

// Plays one sound file with each of its channels routed to a chosen channel of the default output
// device, for installations where every speaker plays its own channel. The file is decoded ahead
// on its own thread to float samples, changed in speed (and so in pitch) when asked, mapped and
// written to a stream on the default device that has exactly that device's channels, so output n
// is the device's channel n. When another default output is selected the stream is opened again
// there; the watch lasts as long as the player.
class ChannelMappedPlayer : public QObject {
  Q_OBJECT

 public:
  // `speed` 1 plays at the file's own rate; none is 1.
  ChannelMappedPlayer(const QUrl& file, std::vector<ChannelRoute> routes, std::optional<float> speed,
                      QObject* parent = nullptr);
  ~ChannelMappedPlayer() override;

  // From the top of the file, every time (a loop restart plays the whole file again).
  void play();
  void pause();
  // Goes on where it paused; from the top when it never played.
  void resume();
  // Output level 0...1, heard at once.
  void setVolume(float level);
  float volume() const { return volume_; }

  bool isPlaying() const { return playing_; }
  // The file could not be decoded: nothing sounds.
  bool failed() const { return failed_; }
  // The output device the stream is open on; empty while none is open.
  QByteArray deviceId() const;
  // The map in the device's channel order; empty until the file's format is known.
  ChannelMap channelMap() const;
  // Frames the output has taken since the last play(): what has gone to the device, not what still
  // waits in the stream's buffer. Each call asks the sound server, so the figure is a round trip
  // old (and 0 on the first call of a pass).
  std::size_t framesWritten() const { return takenBefore_ + output_->framesTaken(); }

 signals:
  // The stream moved to a newly selected default output.
  void outputChanged();
  // Every sample of the file has been handed to the output.
  void finished();

 private:
  // Feeds the output stream from the decoded file through the map; on the stream's thread.
  class Feed : public PulsePlaybackStream::Source {
   public:
    explicit Feed(ChannelMappedPlayer& player) : player_(player) {}
    void opening(const PlaybackDevice& device) override;
    std::size_t pull(float* out, std::size_t frames) override;
    bool ended() override;

   private:
    ChannelMappedPlayer& player_;
    std::vector<float> scratch_;
  };

  void formatKnown(std::uint64_t pass, const DecodeAhead::Format& format);
  void decodeFailed(std::uint64_t pass, const std::string& error);
  void openOutput();
  void outputOpened(const PlaybackDevice& device);
  void defaultOutputChanged();

  QUrl file_;
  std::vector<ChannelRoute> routes_;
  double speed_ = 1.0;
  float volume_ = 1.0f;
  bool playing_ = false;
  bool failed_ = false;
  // Counts play() calls, so that news of an earlier pass's decoder is ignored.
  std::uint64_t pass_ = 0;
  std::optional<DecodeAhead::Format> format_;
  std::size_t takenBefore_ = 0;  // by the streams of this pass before the open one

  // The output's state, written on the stream's thread and read on the player's.
  mutable std::mutex outputMutex_;
  QByteArray deviceId_;
  ChannelMap map_;
  std::atomic<bool> finishedSent_{false};

  std::unique_ptr<DefaultOutputWatch> outputWatch_;
  std::unique_ptr<PulsePlaybackStream> output_;
  Feed feed_{*this};
  std::unique_ptr<DecodeAhead> decoded_;
};

}  // namespace oblanto
