/*
 * Takes one picture of the player's output and hands it to a caller on whichever thread asked. The
 * grab itself goes through grabOnMainThread, which prefers the composite of the screens and falls
 * back to the player window callback; both results pass through turnedAndCut. Off the main thread,
 * the job is queued there and the caller waits on a GrabResult that both sides own. The screen
 * path is chosen by the Qt platform name, so it can only be asked once a QGuiApplication exists.
 */
#include "core/image/hb_screenshot_helper.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <algorithm>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "core/image/rotated_image.h"

namespace oblanto {
namespace {

bool screensCanBeGrabbed() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// What the main thread hands back; shared, so a late answer finds it still there.
struct GrabResult {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::optional<QImage> image;
};

}  // namespace

HBScreenshotHelper::HBScreenshotHelper(WindowGrab playerWindow, std::chrono::milliseconds wait)
    : playerWindow_(std::move(playerWindow)), wait_(wait) {}

bool HBScreenshotHelper::canTakeScreenshots() const {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && (screensCanBeGrabbed() || playerWindow_);
}

std::optional<QImage> HBScreenshotHelper::captureAllScreens(const QList<QScreen*>& screens) {
  if (screens.isEmpty()) return std::nullopt;
  // Starting from 0 keeps the origin on the canvas even when no screen touches it. Screens of
  // width 1280 at x = -1280 and width 1920 at x = 0 give left = -1280 and a canvas 3200 wide, with
  // the first painted at 0 and the second at 1280.
  int left = 0, top = 0, right = 0, bottom = 0;
  for (QScreen* screen : screens) {
    const QRect g = screen->geometry();
    left = std::min(left, g.x());
    top = std::min(top, g.y());
    right = std::max(right, g.x() + g.width());
    bottom = std::max(bottom, g.y() + g.height());
  }
  if (right <= left || bottom <= top) return std::nullopt;
  QImage composite(right - left, bottom - top, QImage::Format_RGB32);
  composite.fill(Qt::black);
  QPainter painter(&composite);
  bool any = false;
  for (QScreen* screen : screens) {
    const QPixmap grab = screen->grabWindow(0);
    if (grab.isNull()) continue;  // its area stays empty
    const QRect g = screen->geometry();
    painter.drawPixmap(QRect(g.x() - left, g.y() - top, g.width(), g.height()), grab);
    any = true;
  }
  painter.end();
  if (!any) return std::nullopt;
  return composite;
}

QRect HBScreenshotHelper::playerWindowRect(int imageWidth, int imageHeight) {
  const double x = settings::display_0_origin_x.get();
  const double y = settings::display_0_origin_y.get();
  const double w = settings::display_0_width.get().value_or(imageWidth);
  const double h = settings::display_0_height.get().value_or(imageHeight);
  return QRect(int(x), int(y), int(w), int(h));
}

QImage HBScreenshotHelper::turnedAndCut(const QImage& composite, bool cut) {
  const double rotation = settings::display_0_rotation.get();
  QImage turned = rotation == 0 ? composite : rotatedImage(composite, -rotation);
  // rotatedImage returns a null image for a rotation that is not finite; the unturned picture is
  // used then.
  if (turned.isNull()) turned = composite;
  if (!cut || settings::display_0_isFullscreen.get()) return turned;
  // The settings may name a rectangle partly or wholly outside the picture: the part inside is
  // kept, and with no overlap the whole picture is returned.
  const QRect window = playerWindowRect(turned.width(), turned.height()).intersected(turned.rect());
  if (window.isEmpty()) return turned;
  return turned.copy(window);
}

std::optional<QImage> HBScreenshotHelper::grabOnMainThread(const WindowGrab& playerWindow) {
  if (screensCanBeGrabbed())
    if (auto composite = captureAllScreens(QGuiApplication::screens())) return turnedAndCut(*composite);
  // The player window's own picture is already its window.
  if (playerWindow)
    if (auto window = playerWindow(); window && !window->isNull()) return turnedAndCut(*window, false);
  return std::nullopt;
}

std::optional<QImage> HBScreenshotHelper::takeScreenshot() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!qobject_cast<QGuiApplication*>(app)) return std::nullopt;
  // Queuing the job and waiting here would block the very event loop that has to run it, until the
  // wait ran out.
  if (QThread::currentThread() == app->thread()) return grabOnMainThread(playerWindow_);
  auto result = std::make_shared<GrabResult>();
  // The job holds its own copy of the callback and a share of the result, because after a timeout
  // it may run when this call has returned and the helper is gone.
  QMetaObject::invokeMethod(
      app,
      [playerWindow = playerWindow_, result] {
        // Grabbed before the lock is taken: a timed-out waiter must get the mutex back before it
        // can return, so a slow grab under the lock would stretch the bounded wait.
        auto image = grabOnMainThread(playerWindow);
        std::lock_guard lock(result->mutex);
        result->image = std::move(image);
        result->finished = true;
        result->done.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(result->mutex);
  // The predicate covers an answer that came before the wait began as well as spurious wake-ups.
  if (!result->done.wait_for(lock, wait_, [&] { return result->finished; })) {
    ++missed_;
    LOG_WARNING("the screenshot did not come from the main thread within {} ms; the caller goes without one",
                wait_.count());
    return std::nullopt;
  }
  return result->image;
}

}  // namespace oblanto
