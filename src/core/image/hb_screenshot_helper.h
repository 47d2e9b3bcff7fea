#pragma once

// One picture of what the player shows: every screen in its place on the canvas that spans them
// all (from the origin on), turned back by the player's rotation and, when the player does not
// run full screen, cut to its window. Screens can be grabbed under X11; elsewhere the player
// window's own picture stands in. The grab runs on the main thread, which owns the screens; a
// caller on another thread (the heartbeat, the local API) waits for it a bounded time and goes
// without a picture when it does not come.

#include <QImage>
#include <QList>
#include <QRect>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

#include "core/image/screenshot_source.h"

class QScreen;

namespace oblanto {

class HBScreenshotHelper final : public ScreenshotSource {
 public:
  // The player window's picture, on the main thread; none without a shown window.
  using WindowGrab = std::function<std::optional<QImage>()>;

  explicit HBScreenshotHelper(WindowGrab playerWindow = {}, std::chrono::milliseconds wait = std::chrono::seconds(5));

  // From any thread; none when no picture can be made or the main thread does not answer in time.
  std::optional<QImage> takeScreenshot() override;
  // Whether this player can make a picture at all (X11 screens, or a player window to grab).
  bool canTakeScreenshots() const;
  // Pictures that did not come in time.
  int missedGrabs() const { return missed_.load(); }

  // On the main thread: the composite of the screens; none without screens or when none could be
  // grabbed.
  static std::optional<QImage> captureAllScreens(const QList<QScreen*>& screens);
  // The window's rectangle in the turned picture's pixels, from the "display_0_" settings.
  static QRect playerWindowRect(int imageWidth, int imageHeight);
  // Turned by minus "display_0_rotation" and cut to the window when not full screen.
  static QImage turnedAndCut(const QImage& composite, bool cut = true);

 private:
  static std::optional<QImage> grabOnMainThread(const WindowGrab& playerWindow);

  WindowGrab playerWindow_;
  std::chrono::milliseconds wait_;
  std::atomic<int> missed_{0};
};

}  // namespace oblanto
