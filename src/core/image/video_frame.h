#pragma once

#include <QImage>
#include <QUrl>

#include <chrono>
#include <optional>

namespace oblanto {

// The still frame shown at the given time of a video file, or none (logged). Decodes in the
// calling thread's event loop, bounded by the timeout.
std::optional<QImage> imageFromVideo(const QUrl& url, double seconds,
                                     std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

}  // namespace oblanto
