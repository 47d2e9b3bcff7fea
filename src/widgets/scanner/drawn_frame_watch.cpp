#include "widgets/scanner/drawn_frame_watch.h"

#include <QQuickWindow>

namespace oblanto {

DrawnFrameWatch::DrawnFrameWatch(QQuickItem* parent) : QQuickItem(parent) {
  connect(this, &QQuickItem::windowChanged, this, &DrawnFrameWatch::watch);
}

DrawnFrameWatch::~DrawnFrameWatch() { watch(nullptr); }

void DrawnFrameWatch::watch(QQuickWindow* window) {
  disconnect(synchronising_);
  disconnect(swapping_);
  disconnect(swapped_);
  frames_ = std::make_shared<Frames>();
  armed_ = false;
  if (window == nullptr) return;
  // The render thread's signals touch only the shared numbers, never this item, which the main
  // thread may be deleting meanwhile; the main thread is held while a frame is synchronised.
  auto frames = frames_;
  synchronising_ = connect(
      window, &QQuickWindow::afterSynchronizing, window, [frames] { ++frames->synchronised; }, Qt::DirectConnection);
  swapping_ = connect(
      window, &QQuickWindow::frameSwapped, window, [frames] { frames->swapped = frames->synchronised.load(); },
      Qt::DirectConnection);
  swapped_ = connect(window, &QQuickWindow::frameSwapped, this, &DrawnFrameWatch::frameSwapped, Qt::QueuedConnection);
}

void DrawnFrameWatch::arm() {
  // No frame is being synchronised while this thread runs, so every later one holds the scene as it is.
  armedAt_ = frames_->synchronised.load();
  armed_ = true;
  if (window() != nullptr) window()->update();
}

void DrawnFrameWatch::frameSwapped() {
  if (!armed_ || frames_->swapped.load() <= armedAt_) return;
  armed_ = false;
  emit drawn();
}

}  // namespace oblanto
