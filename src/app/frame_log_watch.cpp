/*
 * Matches slide changes on the main thread with frames on the render thread. A change arms a
 * pending record with the current synchronisation count; the first swap after a later
 * synchronisation logs the slide and clears it.
 */
#include "app/frame_log_watch.h"

#include <QQuickWindow>

#include "groups/frame_log.h"
#include "playback/current_state.h"

namespace oblanto {

FrameLogWatch::FrameLogWatch(QQuickWindow& window, CurrentState& state, FrameLog& log)
    : QObject(&window), window_(&window) {
  // The render-thread handlers capture this pointer by value, so the record outlives the watch if
  // a handler is still running.
  auto shared = shared_;
  FrameLog* frameLog = &log;
  synchronising_ = connect(
      &window, &QQuickWindow::afterSynchronizing, &window, [shared] { ++shared->synchronised; }, Qt::DirectConnection);
  swapped_ = connect(
      &window, &QQuickWindow::frameSwapped, &window,
      [shared, frameLog] {
        const std::int64_t mono = FrameLog::monotonicNs();
        const std::int64_t real = FrameLog::realtimeNs();
        frameLog->frame(mono);
        std::string syncId;
        {
          std::lock_guard lock(shared->mutex);
          // Armed at count 7, a swap at 7 still shows the old scene; at 8 the slide is in the
          // frame.
          if (!shared->pending || shared->synchronised.load() <= shared->armedAt) return;
          shared->pending = false;
          syncId = std::move(shared->syncId);
        }
        frameLog->slide(mono, real, syncId);
      },
      Qt::DirectConnection);
  connect(&state.observableMainSlide(), &SlideState::modelChanged, this,
          [this, frameLog](SlideViewModel*, SlideViewModel* current) {
            std::string id;
            if (current != nullptr && current->slide() != nullptr) id = current->slide()->syncId();
            if (current != nullptr) frameLog->changed(FrameLog::monotonicNs(), FrameLog::realtimeNs(), id);
            {
              std::lock_guard lock(shared_->mutex);
              // A newer change overwrites one not yet shown, and no slide at all disarms the
              // record.
              shared_->pending = current != nullptr;
              shared_->armedAt = shared_->synchronised.load();
              shared_->syncId = std::move(id);
            }
            // Asks for a frame, as an idle window may not swap.
            if (window_) window_->update();
          });
}

FrameLogWatch::~FrameLogWatch() {
  // These connections have the window as context, so they would not end with this object.
  disconnect(synchronising_);
  disconnect(swapped_);
}

}  // namespace oblanto
