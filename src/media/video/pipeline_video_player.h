#pragma once

#include <QImage>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/shared/video_player.h"
#include "media/video/seek_wait.h"

using GstSample = struct _GstSample;

namespace oblanto {

// The video player over a GStreamer pipeline of our own (playbin, its pictures pulled in RGB from
// an appsink), for videos whose rate is trimmed while they play: a rate change is GStreamer's
// instant rate change, which keeps the running segment and so neither repeats nor leaves out a
// frame, where Qt Multimedia's flushes the pipeline and shows one frame twice. Seeks are flushing
// ones, exact when asked. Each picture goes to every attached view, stamped with its time in the
// stream; the position read is the pipeline's own, and the presented one the time of the last
// picture plus the time since the sink handed it on.
//
// The pipeline's threads hand pictures and bus messages to the main thread; they never touch the
// player itself. A released pipeline is stopped and freed on a thread of its own, as stopping
// waits for the streaming threads.
class PipelineVideoPlayer final : public VideoPlayer {
  Q_OBJECT

 public:
  PipelineVideoPlayer(QUrl source, PlaybackTimers& timers, QObject* parent = nullptr);
  ~PipelineVideoPlayer() override;

  double currentTime() const override;
  double presentedTime() const override;
  std::optional<double> seekLatency() const override;
  std::optional<double> duration() const override;
  bool isSeekable() const override;
  bool canPlayFastForward() const override;
  bool isLikelyToKeepUp() const override;
  bool reportsFileEnd() const override { return true; }
  void setVolume(float volume) override;
  float volume() const override;
  void selectSubtitles(std::vector<std::string> preferredLanguages) override;
  bool hasDecoder() const override;
  bool isDecoding() const override;

  // Pictures handed on to the views since the player was made.
  long long framesShown() const { return framesShown_; }
  // Rate changes made without a seek (GStreamer's instant rate change).
  int instantRateChanges() const { return instantRateChanges_; }

  // Whether this GStreamer can change a rate instantly (1.18 and later).
  static bool isAvailable();
  // Pipelines made by any player and not yet freed: a released one is freed once stopped.
  static int livePipelines();

 protected:
  void backendPlay(double rate) override;
  void backendPause() override;
  void backendSeek(double seconds, bool exact) override;
  void backendRelease() override;
  void viewsChanged() override;

 private:
  struct Pipeline;
  struct Relay;

  // Hands a decoded picture to the main thread (on a streaming thread).
  static void handOn(const std::shared_ptr<Relay>& relay, GstSample* sample);
  void load();
  void prerolled();
  void ended();
  void failWith(const std::string& reason);
  // `handedNs`: CLOCK_MONOTONIC when the sink handed the picture on.
  void showPicture(unsigned serial, const QImage& picture, qint64 streamTimeUs, qint64 handedNs);
  void showSubtitle(unsigned serial, const QString& text);
  void showLast(QVideoSink* sink);
  // A flushing seek to `us` at the asked rate. Every seek is exact: the frame of `us` shows, not
  // the key frame before it.
  void flushTo(qint64 us);
  void changeRate(double rate);
  void setPlaying(bool playing);
  void applySubtitles();

  std::unique_ptr<Pipeline> pipeline_;
  std::shared_ptr<Relay> relay_;
  unsigned serial_ = 0;
  bool ready_ = false;  // prerolled once: seeks and rate changes go to the pipeline
  bool failed_ = false;
  bool playing_ = false;  // the pipeline is set to PLAYING
  bool atFileEnd_ = false;
  double segmentRate_ = 1.0;           // the rate the pipeline plays at
  std::optional<qint64> pendingSeek_;  // µs, asked before the pipeline could seek
  std::optional<double> pendingRate_;  // asked to play before preroll
  std::optional<qint64> restartFrom_;  // µs, a seek at the end of the file, applied on the next play
  qint64 durationMs_ = 0;
  bool seekable_ = false;
  float volume_ = 1.0f;
  std::optional<std::vector<std::string>> subtitleLanguages_;
  int instantRateChanges_ = 0;

  QImage lastPicture_;
  long long framesShown_ = 0;
  qint64 shownStartTime_ = -1;  // µs of stream time of the picture last shown
  qint64 shownAtNs_ = -1;       // CLOCK_MONOTONIC when the sink handed it on
  qint64 playingSinceNs_ = -1;  // CLOCK_MONOTONIC when the pipeline was last set playing
  SeekWait seekWait_;
};

}  // namespace oblanto
