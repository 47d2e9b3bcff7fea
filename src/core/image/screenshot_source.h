#pragma once

#include <QImage>

#include <optional>

namespace oblanto {

// Where a picture of what the player shows comes from: the heartbeat, the screen scanner and the
// local API each ask it; tests give their own.
class ScreenshotSource {
 public:
  virtual ~ScreenshotSource() = default;
  // One image of what the player's screens show; none when no image can be made.
  virtual std::optional<QImage> takeScreenshot() = 0;
};

// Never has an image: callers go without a screenshot.
class NullScreenshotSource final : public ScreenshotSource {
 public:
  std::optional<QImage> takeScreenshot() override { return std::nullopt; }
};

}  // namespace oblanto
