#include "media/shared/video_player.h"

#include <QCoreApplication>
#include <QVideoSink>

#include <algorithm>

#include "media/shared/model/video_timing.h"

namespace oblanto {
namespace {

// Positions reported by a decoder trail the clock by a frame or so; this much before the end
// counts as the end.
constexpr double kEndTolerance = 0.02;

}  // namespace

VideoPlayer::VideoPlayer(QUrl source, PlaybackTimers& timers, QObject* parent)
    : QObject(parent), source_(std::move(source)), timers_(timers) {}

VideoPlayer::~VideoPlayer() { cancelEnd(); }

void VideoPlayer::playImmediately(double rate) {
  rate_ = rate;
  wantsPlay_ = true;
  const auto end = oblanto::forwardEndTime(componentEnd_, duration());
  if (atEnd_ && end && currentTime() < *end - kEndTolerance) atEnd_ = false;
  if (!atEnd_) backendPlay(rate);
  planEnd();
}

void VideoPlayer::pause() {
  wantsPlay_ = false;
  backendPause();
  cancelEnd();
}

void VideoPlayer::seek(double seconds, bool exact) {
  backendSeek(seconds, exact);
  const auto end = oblanto::forwardEndTime(componentEnd_, duration());
  if (atEnd_ && (!end || seconds < *end - kEndTolerance)) {
    atEnd_ = false;
    if (wantsPlay_) backendPlay(rate_);
  }
  planEnd();
}

void VideoPlayer::cue(double seconds) {
  if (wantsPlay_) return;
  backendCue(seconds);
}

void VideoPlayer::setForwardEndTime(std::optional<double> seconds) {
  componentEnd_ = seconds;
  planEnd();
}

void VideoPlayer::attachView(QVideoSink* sink) {
  if (sink == nullptr) return;
  views_.removeAll(nullptr);
  if (!views_.contains(sink)) views_.append(sink);
  viewsChanged();
}

void VideoPlayer::detachView(QVideoSink* sink) {
  views_.removeAll(nullptr);
  views_.removeAll(sink);
  viewsChanged();
  if (views_.isEmpty()) release();
}

void VideoPlayer::release() {
  cancelEnd();
  wantsPlay_ = false;
  atEnd_ = false;
  backendRelease();
}

QString VideoPlayer::description() const {
  return QStringLiteral("VideoPlayer(%1, rate %2)").arg(source_.toString()).arg(rate());
}

void VideoPlayer::mediaEnded() {
  if (!atEnd_) reachEnd();
}

void VideoPlayer::timingChanged() { planEnd(); }

void VideoPlayer::planEnd() {
  cancelEnd();
  if (!wantsPlay_ || atEnd_) return;
  const auto end = oblanto::forwardEndTime(componentEnd_, duration());
  if (!end) return;
  // A backend that says when the file ends shows its last frames first.
  if (reportsFileEnd() && duration() && *end >= *duration() - kEndTolerance) return;
  const double position = currentTime();
  if (position >= *end - kEndTolerance) {
    // Reached already (a seek past the end, or a start offset beyond it): end on the next turn.
    endTimer_ = timers_.post([this] {
      endTimer_.reset();
      reachEnd();
    });
    return;
  }
  const auto wait = wallTimeUntil(position, *end, rate_);
  if (!wait) return;
  endTimer_ = timers_.start(std::max(*wait, std::chrono::milliseconds(10)), [this] {
    endTimer_.reset();
    const auto endNow = oblanto::forwardEndTime(componentEnd_, duration());
    if (endNow && currentTime() >= *endNow - kEndTolerance) {
      reachEnd();
    } else {
      planEnd();
    }
  });
}

void VideoPlayer::cancelEnd() {
  if (endTimer_) timers_.cancel(*endTimer_);
  endTimer_.reset();
}

void VideoPlayer::reachEnd() {
  cancelEnd();
  atEnd_ = true;
  // The last frame stays; the decoder stops working until a seek or a play moves on.
  backendPause();
  emit playedToEnd();
}

std::shared_ptr<VideoPlayer> sharedVideoPlayer(VideoPlayer* player) {
  return std::shared_ptr<VideoPlayer>(player, [](VideoPlayer* p) {
    p->release();
    if (QCoreApplication::instance() != nullptr) {
      p->deleteLater();
    } else {
      delete p;
    }
  });
}

}  // namespace oblanto
