#include "ads/presentation_clock.h"

#include <QQuickWindow>

#include <algorithm>
#include <vector>

namespace oblanto {
namespace {

std::int64_t steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

PresentationClock::PresentationClock(QQuickItem* parent) : QQuickItem(parent) {
  connect(this, &QQuickItem::windowChanged, this, &PresentationClock::watch);
}

PresentationClock::~PresentationClock() { watch(nullptr); }

void PresentationClock::setFramesWanted(bool wanted) {
  if (frames_->wanted.exchange(wanted) == wanted) return;
  if (wanted && window() != nullptr) window()->update();
  emit framesWantedChanged();
}

void PresentationClock::watch(QQuickWindow* window) {
  disconnect(animating_);
  disconnect(synchronising_);
  disconnect(swapped_);
  const bool wanted = frames_->wanted.load();
  frames_ = std::make_shared<Frames>();
  frames_->wanted = wanted;
  if (window == nullptr) return;
  // afterAnimating comes on the main thread once per frame, before the frame is synchronised;
  // the main thread waits while it is, so the render thread reads the stamp of its own frame.
  animating_ = connect(window, &QQuickWindow::afterAnimating, this, &PresentationClock::prepared);
  auto frames = frames_;
  synchronising_ = connect(
      window, &QQuickWindow::afterSynchronizing, window,
      [frames] { frames->synchronisedAt = frames->preparedAt.load(); }, Qt::DirectConnection);
  swapped_ = connect(
      window, &QQuickWindow::frameSwapped, window,
      [frames, window] {
        if (frames->synchronisedAt != 0) {
          std::lock_guard lock(frames->mutex);
          frames->took[frames->count++ % kKept] = steadyNs() - frames->synchronisedAt;
        }
        if (frames->wanted.load()) QMetaObject::invokeMethod(window, &QQuickWindow::update, Qt::QueuedConnection);
      },
      Qt::DirectConnection);
}

std::optional<std::chrono::microseconds> PresentationClock::lead() const {
  std::vector<std::int64_t> took;
  {
    std::lock_guard lock(frames_->mutex);
    took.assign(frames_->took.begin(), frames_->took.begin() + std::min(frames_->count, kKept));
  }
  if (took.empty()) return std::nullopt;
  std::nth_element(took.begin(), took.begin() + took.size() / 2, took.end());
  return std::chrono::microseconds(took[took.size() / 2] / 1000);
}

void PresentationClock::prepared() {
  frames_->preparedAt = steadyNs();
  if (!frames_->wanted.load()) return;
  const auto l = lead();
  emit frameStarting(l ? static_cast<double>(l->count()) / 1000.0 : 0.0);
}

}  // namespace oblanto
