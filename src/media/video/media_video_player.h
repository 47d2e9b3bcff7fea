#pragma once

#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QVideoFrame>

#include <atomic>
#include <memory>

#include "media/shared/video_player.h"
#include "media/video/seek_wait.h"
#include "media/video/video_frame_converter.h"

namespace oblanto {

class MediaDecoder;
struct MediaDecoderState;
enum class MediaDecoderReport;

// The video player over Qt Multimedia (its GStreamer backend). One QMediaPlayer decodes into a
// sink of its own; every frame's RGB picture, made once off the main thread, goes to each attached
// view (the frame itself to a plain sink), and every subtitle text to each, so one decoder can be
// shown by several views.
//
// The QMediaPlayer lives on a thread of its own: opening, seeking and above all stopping and
// freeing it wait for the pipeline (a second and more for a stop), which on the main thread would
// stall every frame. Calls go to it in order; what it reports comes back as a snapshot, and the
// playhead moves on from the last report with the clock while it plays.
class MediaVideoPlayer final : public VideoPlayer {
  Q_OBJECT

 public:
  MediaVideoPlayer(QUrl source, PlaybackTimers& timers, QObject* parent = nullptr);
  ~MediaVideoPlayer() override;

  double currentTime() const override;
  double presentedTime() const override;
  std::optional<double> seekLatency() const override;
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

  int activeSubtitleTrack() const { return activeSubtitle_; }
  // Frames the decoder handed over since the player was made.
  long long framesReceived() const { return framesReceived_->load(); }
  // Frames handed on to the views since the player was made.
  long long framesShown() const { return framesShown_; }
  // Decoders of this class loaded in the process now.
  static int liveDecoders();

 protected:
  void backendPlay(double rate) override;
  void backendPause() override;
  void backendSeek(double seconds, bool exact) override;
  void backendCue(double seconds) override;
  void backendRelease() override;
  void viewsChanged() override;

 private:
  void load();
  // Why a local file cannot be opened at all ("missing", "empty"); none for a file or a stream.
  std::optional<std::string> missingFile() const;
  bool isOpening() const;
  void applyPending();
  // Pauses the backend at `ms`, so that it shows that picture.
  void showStill(qint64 ms);
  void applySubtitles();
  void showFrame(const QVideoFrame& frame, const QImage& picture, qint64 startTime);
  // Gives `sink` the last frame, or its view the last picture.
  void showLast(QVideoSink* sink);
  void reported(unsigned decoder, MediaDecoderReport report, const MediaDecoderState& state, const QString& error);
  // Runs `call` on the decoder's thread, after every call sent before it.
  template <typename Call>
  void send(Call call);
  void setPosition(qint64 ms);

  MediaDecoder* decoder_ = nullptr;  // lives on the decoders' thread; gone there on release
  unsigned decoderSerial_ = 0;
  std::shared_ptr<std::atomic<bool>> decoderLive_;  // false once the decoder was let go
  unsigned long long sent_ = 0;       // calls sent to the decoder
  unsigned long long seekSent_ = 0;   // the call number of the last seek
  std::shared_ptr<std::atomic<long long>> framesReceived_ = std::make_shared<std::atomic<long long>>(0);
  VideoFrameConverter converter_;
  QVideoFrame lastFrame_;
  QImage lastPicture_;

  // What the decoder last reported.
  QMediaPlayer::MediaStatus status_ = QMediaPlayer::NoMedia;
  qint64 durationMs_ = 0;
  bool seekable_ = false;
  qint64 positionMs_ = 0;
  QElapsedTimer positionClock_;  // since positionMs_ was known
  double playingRate_ = 0;      // the rate the playhead moves at now; 0 while still
  QElapsedTimer playingClock_;  // since the decoder last said it plays
  bool decoding_ = false;       // asked to play, and not stopped at the end

  std::optional<std::vector<std::string>> subtitleLanguages_;
  std::vector<std::string> trackLanguages_;
  int activeSubtitle_ = -1;
  std::optional<qint64> pendingSeek_;
  // The pending seek shows its picture even at the file's start.
  bool pendingCue_ = false;
  std::optional<double> pendingRate_;
  float volume_ = 1.0f;
  long long framesShown_ = 0;
  // The presentation time of the frame last shown (microseconds, -1: none) and since when.
  qint64 shownStartTime_ = -1;
  QElapsedTimer shownClock_;
  SeekWait seekWait_;
  bool atFileEnd_ = false;  // the backend stopped at the end of the file
  std::optional<qint64> restartFrom_;  // a seek after the end, applied when playing again
};

}  // namespace oblanto
