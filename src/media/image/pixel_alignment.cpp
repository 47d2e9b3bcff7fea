#include "media/image/pixel_alignment.h"

#include <QQuickWindow>

#include <cmath>

namespace oblanto {
namespace {

// Closer than this counts as the same point: mapping a rectangle through a scene of translations
// adds rounding far below it.
constexpr double kTolerance = 0.01;

bool near(double a, double b) { return std::abs(a - b) < kTolerance; }
bool whole(double v) { return near(v, std::round(v)); }

// Image.fillMode's values.
enum FillMode { kStretch = 0, kPreserveAspectFit = 1, kPreserveAspectCrop = 2 };

}  // namespace

PixelAlignment::PixelAlignment(QObject* parent) : QObject(parent) {}

void PixelAlignment::setTarget(QQuickItem* target) {
  if (target_ == target) return;
  if (target_) disconnect(windowChanged_);
  target_ = target;
  if (target_) {
    windowChanged_ = connect(target_, &QQuickItem::windowChanged, this, &PixelAlignment::watchWindow);
    watchWindow(target_->window());
  } else {
    watchWindow(nullptr);
  }
  emit targetChanged();
}

void PixelAlignment::watchWindow(QQuickWindow* window) {
  disconnect(animating_);
  if (window != nullptr) animating_ = connect(window, &QQuickWindow::afterAnimating, this, &PixelAlignment::check);
  check();
}

void PixelAlignment::check() {
  const bool now = target_ && alignedNow(*target_);
  if (now == aligned_) return;
  aligned_ = now;
  emit alignedChanged();
}

bool PixelAlignment::alignedNow(const QQuickItem& picture) {
  QQuickWindow* window = picture.window();
  // Device pixels of another size than points: a texel would not be a pixel.
  if (window == nullptr || !picture.isVisible() || !near(window->effectiveDevicePixelRatio(), 1)) return false;
  const double texelsWide = picture.implicitWidth(), texelsHigh = picture.implicitHeight();
  if (texelsWide <= 0 || texelsHigh <= 0) return false;
  const int mode = picture.property("fillMode").toInt();
  if (mode != kStretch && mode != kPreserveAspectFit && mode != kPreserveAspectCrop) return false;
  // Where the texture is drawn: the whole item stretched, else its painted size centred.
  QRectF painted(0, 0, picture.width(), picture.height());
  if (mode != kStretch) {
    const double w = picture.property("paintedWidth").toDouble(), h = picture.property("paintedHeight").toDouble();
    painted = QRectF((picture.width() - w) / 2, (picture.height() - h) / 2, w, h);
  }
  const QPointF origin = picture.mapToScene(painted.topLeft());
  const QPointF right = picture.mapToScene(painted.topRight()) - origin;
  const QPointF down = picture.mapToScene(painted.bottomLeft()) - origin;
  return whole(origin.x()) && whole(origin.y()) && near(right.x(), texelsWide) && near(right.y(), 0) &&
         near(down.x(), 0) && near(down.y(), texelsHigh);
}

}  // namespace oblanto
