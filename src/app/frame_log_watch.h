#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class QQuickWindow;

namespace oblanto {

class CurrentState;
class FrameLog;

// Writes every swapped frame of the player window to the frame log, and the first one that
// shows a new main slide with the slide's sync id. The stamp is taken on the render thread right
// after the swap; a frame shows the slide when it was synchronised after the slide was set (the
// main thread is held while a frame is synchronised).
class FrameLogWatch : public QObject {
  Q_OBJECT

 public:
  FrameLogWatch(QQuickWindow& window, CurrentState& state, FrameLog& log);
  ~FrameLogWatch() override;

 private:
  // Shared with the render thread, which must never touch this object.
  struct Shared {
    std::atomic<std::uint64_t> synchronised{0};
    std::mutex mutex;
    bool pending = false;
    std::uint64_t armedAt = 0;
    std::string syncId;
  };

  QPointer<QQuickWindow> window_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  QMetaObject::Connection synchronising_, swapped_;
};

}  // namespace oblanto
