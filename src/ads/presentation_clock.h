#pragma once

#include <QMetaObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace oblanto {

// When the frame being prepared will reach the screen. While `framesWanted` is set, a frame
// follows every frame (so that a still screen prepares frames near a switch too) and each one,
// before it takes the scene's state, tells through `frameStarting` how long the frames before took
// from that moment to their swap (the median of the last few): a change made now is on screen
// about that much later, so a switch due by then is made in this frame.
class PresentationClock : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool framesWanted READ framesWanted WRITE setFramesWanted NOTIFY framesWantedChanged)

 public:
  explicit PresentationClock(QQuickItem* parent = nullptr);
  ~PresentationClock() override;

  bool framesWanted() const { return frames_->wanted.load(); }
  void setFramesWanted(bool wanted);

  // The median of the recent frames' times from preparation to swap; none before the first swap.
  std::optional<std::chrono::microseconds> lead() const;

 signals:
  // On the main thread, before the frame is synchronised; `leadMs` is 0 before any frame was swapped.
  void frameStarting(double leadMs);
  void framesWantedChanged();

 private:
  static constexpr std::size_t kKept = 15;
  // Shared with the render thread, which swaps the frames; it never touches the item.
  struct Frames {
    std::atomic<std::int64_t> preparedAt{0};  // steady clock, ns: the frame last prepared
    std::atomic<bool> wanted{false};
    std::int64_t synchronisedAt = 0;  // render thread: the preparation of the frame being drawn
    mutable std::mutex mutex;         // guards what follows
    std::array<std::int64_t, kKept> took{};
    std::size_t count = 0;
  };

  void watch(QQuickWindow* window);
  void prepared();

  std::shared_ptr<Frames> frames_ = std::make_shared<Frames>();
  QMetaObject::Connection animating_, synchronising_, swapped_;
};

}  // namespace oblanto
