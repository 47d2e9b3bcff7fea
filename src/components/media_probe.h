#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

namespace oblanto {

// The shown shape and length of a video, read by GStreamer's discoverer (the picture turned by
// the stream's orientation tag). Blocks for at most `timeout`; call it off the main thread.
struct VideoShape {
  double width = 0, height = 0;
  std::optional<double> durationSeconds;
};
std::optional<VideoShape> probeVideo(const QString& url, std::chrono::milliseconds timeout);

// Width over height of an encoded picture, from its header; none when it is no picture.
std::optional<double> pictureAspectRatio(const QByteArray& bytes);
std::optional<double> pictureFileAspectRatio(const QString& path);

}  // namespace oblanto
