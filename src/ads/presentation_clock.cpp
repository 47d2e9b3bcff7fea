/*
 * Times the frames of a Qt Quick window to estimate how soon a change made now is seen. The main
 * thread stamps a frame as it is prepared, the render thread takes the stamp at synchronising and
 * measures from it to the swap, and medians of those times make the estimate sent out while frames
 * are wanted. The two threads meet in one shared record, which is replaced whenever the window is.
 */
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
  // Starts the chain: from here each swap asks for the next frame until the wish is withdrawn.
  if (wanted && window() != nullptr) window()->update();
  emit framesWantedChanged();
}

void PresentationClock::watch(QQuickWindow* window) {
  disconnect(animating_);
  disconnect(synchronising_);
  disconnect(swapped_);
  const bool wanted = frames_->wanted.load();
  // A new record starts the frame times over for the new window, while a handler still running for
  // the old one keeps its own record alive through the captured pointer.
  frames_ = std::make_shared<Frames>();
  frames_->wanted = wanted;
  if (window == nullptr) return;
  // afterAnimating comes on the main thread once per frame, before the frame is synchronised;
  // the main thread waits while it is, so the render thread takes the stamp of its own frame (a
  // frame synchronised without a preparation of its own is not timed).
  animating_ = connect(window, &QQuickWindow::afterAnimating, this, &PresentationClock::prepared);
  auto frames = frames_;
  synchronising_ = connect(
      window, &QQuickWindow::afterSynchronizing, window,
      [frames] {
        frames->synchronisedAt = frames->preparedAt.exchange(0);
        frames->synchronisedChanged = frames->preparedChanged.exchange(false);
      },
      Qt::DirectConnection);
  swapped_ = connect(
      window, &QQuickWindow::frameSwapped, window,
      [frames, window] {
        if (frames->synchronisedAt != 0) {
          const std::int64_t took = steadyNs() - frames->synchronisedAt;
          std::lock_guard lock(frames->mutex);
          // With a plain median of 9 ms, a changed frame that took 14 ms adds an excess of 5 ms.
          // Before a plain frame has been timed there is nothing to compare with, and the change
          // is dropped.
          if (!frames->synchronisedChanged) {
            frames->plain.add(took);
          } else if (const auto plain = frames->plain.median()) {
            frames->excess.add(took - *plain);
          }
        }
        frames->synchronisedAt = 0;
        // This runs on the render thread, and update() belongs to the main thread, so the call is
        // queued.
        if (frames->wanted.load()) QMetaObject::invokeMethod(window, &QQuickWindow::update, Qt::QueuedConnection);
      },
      Qt::DirectConnection);
}

std::optional<std::int64_t> PresentationClock::Times::median() const {
  std::vector<std::int64_t> v(took.begin(), took.begin() + static_cast<std::ptrdiff_t>(std::min(count, kKept)));
  if (v.empty()) return std::nullopt;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

std::optional<std::chrono::microseconds> PresentationClock::lead() const {
  std::lock_guard lock(frames_->mutex);
  const auto plain = frames_->plain.median();
  if (!plain) return std::nullopt;
  std::int64_t ns = *plain;
  // With plain frames at 10 ms and frames 16 ms apart, two timed changes give 10 + 8 = 18 ms. Once
  // three are timed, with excesses of 4, 5 and 30 ms, the result is 10 + 5 = 15 ms.
  if (frames_->excess.count >= kChangesTimed) {
    ns += *frames_->excess.median();
  } else if (const auto between = intervals_.median()) {
    ns += *between / 2;
  }
  // An excess is negative when a changed frame was faster than the median, so the sum is kept from
  // falling below 0.
  return std::chrono::microseconds(std::max<std::int64_t>(ns, 0) / 1000);
}

std::optional<std::chrono::microseconds> PresentationClock::interval() const {
  const auto ns = intervals_.median();
  if (!ns) return std::nullopt;
  return std::chrono::microseconds(*ns / 1000);
}

void PresentationClock::changedInThisFrame() { frames_->preparedChanged = true; }

void PresentationClock::prepared() {
  const std::int64_t now = steadyNs();
  frames_->preparedAt = now;
  if (!frames_->wanted.load()) {
    // The pause until frames are wanted again must not count as an interval between frames.
    lastWanted_ = 0;
    return;
  }
  if (lastWanted_ != 0) intervals_.add(now - lastWanted_);
  lastWanted_ = now;
  const auto l = lead();
  const auto between = interval();
  emit frameStarting(l ? static_cast<double>(l->count()) / 1000.0 : 0.0,
                     between ? static_cast<double>(between->count()) / 1000.0 : 0.0);
}

}  // namespace oblanto
