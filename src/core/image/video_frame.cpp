#include "core/image/video_frame.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMediaPlayer>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <cmath>
#include <string>

#include "base/logging/log.h"

namespace oblanto {
namespace {

// The generator's time scale: the requested time is rounded to 1/60 s.
constexpr double kTimeScale = 60.0;

}  // namespace

std::optional<QImage> imageFromVideo(const QUrl& url, double seconds, std::chrono::milliseconds timeout) {
  if (!std::isfinite(seconds) || seconds < 0) {
    LOG_ERROR("Error: {}", "invalid time for a video frame");
    return std::nullopt;
  }
  const qint64 targetMs = std::llround(std::round(seconds * kTimeScale) / kTimeScale * 1000.0);

  // The loop comes first: it gives a thread without one an event dispatcher, and with it the
  // thread's own main context, where the media backend's pipeline then delivers its messages. Made
  // before it, the pipeline's messages went to the main thread, which could handle one while this
  // thread destroyed the player.
  QEventLoop loop;
  // The sink outlives the player: the backend hands frames to it from a thread of its own until
  // the player is gone.
  QVideoSink sink;
  QMediaPlayer player;
  player.setVideoSink(&sink);
  player.setAudioOutput(nullptr);

  QDeadlineTimer deadline(timeout);
  QString error;
  QImage image;
  bool seeked = false;

  QObject::connect(&player, &QMediaPlayer::errorOccurred, &loop, [&](QMediaPlayer::Error, const QString& text) {
    error = text.isEmpty() ? QStringLiteral("could not play the video") : text;
    loop.quit();
  });
  QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &loop, [&](QMediaPlayer::MediaStatus status) {
    if (status == QMediaPlayer::InvalidMedia) {
      if (error.isEmpty()) error = QStringLiteral("invalid media");
      loop.quit();
    } else if (status == QMediaPlayer::LoadedMedia && !seeked) {
      seeked = true;
      // Playing (not pausing) is what makes the backend hand frames to the sink.
      player.setPosition(player.duration() > 0 ? std::min<qint64>(targetMs, player.duration()) : targetMs);
      player.play();
    }
  });
  // A busy machine plays out frames that come late, the one at the time among them: then the
  // player is taken back to the time, a few times at most, rather than a later frame being taken.
  int seeksLeft = 5;
  QObject::connect(&sink, &QVideoSink::videoFrameChanged, &loop, [&](const QVideoFrame& frame) {
    if (!seeked || !frame.isValid()) return;
    const bool timed = frame.startTime() >= 0 && player.duration() > targetMs;
    // Frames from before the seek may still arrive; wait for the one covering the time.
    const qint64 endUs = frame.endTime() > 0 ? frame.endTime() : frame.startTime() + 1;
    if (timed && endUs <= targetMs * 1000) return;
    if (timed && frame.startTime() > targetMs * 1000 && seeksLeft > 0) {
      --seeksLeft;
      player.setPosition(targetMs);
      return;
    }
    image = frame.toImage();
    if (!image.isNull()) loop.quit();
  });
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
    if (error.isEmpty()) error = QStringLiteral("timed out");
    loop.quit();
  });
  timer.start(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)));

  player.setSource(url);
  if (error.isEmpty() && image.isNull()) loop.exec();
  player.stop();
  player.setVideoSink(nullptr);

  if (image.isNull()) {
    LOG_ERROR("Error: {}", (error.isEmpty() ? QStringLiteral("no frame") : error).toStdString());
    return std::nullopt;
  }
  return image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace oblanto
