#pragma once

#include <optional>
#include <string>

class QImage;

namespace oblanto {

// The screenshot as the heartbeat sends it: fitted into 520 × 292 with its aspect ratio kept,
// JPEG at quality 70. None when the image is empty or cannot be encoded.
std::optional<std::string> makeScreenshotJpeg(const QImage& image);

}  // namespace oblanto
