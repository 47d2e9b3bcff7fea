#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "playback/playback_timers.h"

class QVideoSink;

namespace oblanto {

// One decoder for one video file, shared by the components of a slide that show the same file.
// It behaves like a player whose item never advances by itself: at the forward end time (or the
// file's end) it stops moving, holds the last frame and says playedToEnd(); a seek back while it
// still wants to play plays on from there. Frames go to every attached view. All calls on the
// main thread.
class VideoPlayer : public QObject {
  Q_OBJECT
  QML_ANONYMOUS

 public:
  VideoPlayer(QUrl source, PlaybackTimers& timers, QObject* parent = nullptr);
  ~VideoPlayer() override;

  const QUrl& source() const { return source_; }

  // Starts at `rate` at once, without waiting for buffering; rate 0 keeps the picture still.
  void playImmediately(double rate);
  void pause();
  // Exact seeks land on the asked time; others may land on a nearby key frame.
  void seek(double seconds, bool exact);
  // Shows the picture at `seconds` while the player stays still, also at the file's start: for a
  // view made ahead of its element's start. Nothing while the player plays.
  void cue(double seconds);
  // Seconds into the video.
  virtual double currentTime() const = 0;
  // Seconds into the video as shown: the time of the frame last handed to the views plus the time
  // since at the rate it plays; currentTime() where no frame tells.
  virtual double presentedTime() const { return currentTime(); }
  // How long a seek takes to show its first frame (the median of the last ones), none before one.
  virtual std::optional<double> seekLatency() const { return std::nullopt; }
  // 0 while paused, else the asked rate (also while held at the end).
  double rate() const { return wantsPlay_ ? rate_ : 0.0; }
  bool wantsToPlay() const { return wantsPlay_; }
  bool isAtEnd() const { return atEnd_; }
  // The file's length once known.
  virtual std::optional<double> duration() const = 0;
  virtual bool isSeekable() const { return true; }
  // Whether the media plays slower than normal, and faster than twice normal speed.
  virtual bool canPlaySlowForward() const { return isSeekable(); }
  virtual bool canPlayFastForward() const { return isSeekable(); }
  // The backend reports the end of the file itself (mediaEnded()) once its last frame was handed
  // on: the end is not timed by the position, which runs ahead of the frames shown.
  virtual bool reportsFileEnd() const { return false; }
  // Buffered enough to play without stalling.
  virtual bool isLikelyToKeepUp() const = 0;

  // The time of the video at which the item ends (none: the file's end).
  void setForwardEndTime(std::optional<double> seconds);
  std::optional<double> forwardEndTime() const { return componentEnd_; }

  virtual void setVolume(float volume) = 0;
  virtual float volume() const = 0;
  // Chooses the subtitle track by the preferred languages once the tracks are known.
  virtual void selectSubtitles(std::vector<std::string> preferredLanguages) = 0;

  // The views that show this player. When the last one goes, the decoder is released; the next
  // play loads the file again.
  void attachView(QVideoSink* sink);
  void detachView(QVideoSink* sink);
  int viewCount() const { return static_cast<int>(views_.size()); }

  // Frees the decoder now. The player stays usable.
  void release();
  // A decoder is loaded (it holds a pipeline and memory, and may be running).
  virtual bool hasDecoder() const = 0;
  // Frames are being decoded and presented now.
  virtual bool isDecoding() const = 0;

  QString description() const;

 signals:
  void playedToEnd();
  void likelyToKeepUpChanged();
  // The file cannot be played.
  void failed();

 protected:
  virtual void backendPlay(double rate) = 0;
  virtual void backendPause() = 0;
  virtual void backendSeek(double seconds, bool exact) = 0;
  virtual void backendCue(double seconds) { backendSeek(seconds, true); }
  virtual void backendRelease() = 0;
  virtual void viewsChanged() {}
  const QList<QPointer<QVideoSink>>& views() const { return views_; }

  // The backend reached the end of the file.
  void mediaEnded();
  // The playhead, the rate or the length changed outside our calls: the end is re-planned.
  void timingChanged();

 private:
  void planEnd();
  void cancelEnd();
  void reachEnd();

  QUrl source_;
  PlaybackTimers& timers_;
  std::optional<PlaybackTimers::Id> endTimer_;
  std::optional<double> componentEnd_;
  double rate_ = 1.0;
  bool wantsPlay_ = false;
  bool atEnd_ = false;
  QList<QPointer<QVideoSink>> views_;
};

// Shares a player: the last owner releases its decoder at once; the object itself goes on the
// next turn of the event loop, so it may be let go from inside one of its own signals.
std::shared_ptr<VideoPlayer> sharedVideoPlayer(VideoPlayer* player);

}  // namespace oblanto
