#pragma once

#include <QVideoFrame>

#include <memory>

#include "components/video_player.h"

class QAudioOutput;
class QMediaPlayer;
class QVideoSink;

namespace oblanto {

// The video player over Qt Multimedia (its GStreamer backend). One QMediaPlayer decodes into a
// sink of its own, and every frame and subtitle text is handed on to each attached view, so one
// decoder can be shown by several views.
class MediaVideoPlayer final : public VideoPlayer {
  Q_OBJECT

 public:
  MediaVideoPlayer(QUrl source, PlaybackTimers& timers, QObject* parent = nullptr);
  ~MediaVideoPlayer() override;

  double currentTime() const override;
  std::optional<double> duration() const override;
  bool isSeekable() const override;
  // A stream over the network cannot run ahead of its download.
  bool canPlayFastForward() const override;
  bool isLikelyToKeepUp() const override;
  void setVolume(float volume) override;
  float volume() const override;
  void selectSubtitles(std::vector<std::string> preferredLanguages) override;
  bool hasDecoder() const override;
  bool isDecoding() const override;

  int activeSubtitleTrack() const;
  // Frames the decoder handed over since the player was made.
  long long framesReceived() const { return framesReceived_; }
  // Decoders of this class loaded in the process now.
  static int liveDecoders();

 protected:
  void backendPlay(double rate) override;
  void backendPause() override;
  void backendSeek(double seconds, bool exact) override;
  void backendRelease() override;
  void viewsChanged() override;

 private:
  void load();
  // Why a local file cannot be opened at all ("missing", "empty"); none for a file or a stream.
  std::optional<std::string> missingFile() const;
  bool isOpening() const;
  void applyPending();
  void applySubtitles();
  void frameArrived(const QVideoFrame& frame);

  std::unique_ptr<QMediaPlayer> player_;
  std::unique_ptr<QAudioOutput> audio_;
  std::unique_ptr<QVideoSink> sink_;
  QVideoFrame lastFrame_;
  std::optional<std::vector<std::string>> subtitleLanguages_;
  std::optional<qint64> pendingSeek_;
  std::optional<double> pendingRate_;
  float volume_ = 1.0f;
  long long framesReceived_ = 0;
  bool atFileEnd_ = false;  // the backend stopped at the end of the file
  std::optional<qint64> restartFrom_;  // a seek after the end, applied when playing again
};

}  // namespace oblanto
