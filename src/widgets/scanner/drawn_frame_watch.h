#pragma once

#include <QMetaObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace oblanto {

// Tells when what the scene holds now has reached the screen. A frame swapped shortly after a
// change may have been synchronised before it (the render thread draws one frame while the next
// change is made), so `drawn` waits for a frame synchronised after `arm()` to be swapped.
class DrawnFrameWatch : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit DrawnFrameWatch(QQuickItem* parent = nullptr);
  ~DrawnFrameWatch() override;

  // From now on, the next frame that holds the scene as it is reports `drawn` once.
  Q_INVOKABLE void arm();
  Q_INVOKABLE void disarm() { armed_ = false; }

 signals:
  void drawn();

 private:
  // Frame numbers, written on the render thread and read on this one.
  struct Frames {
    std::atomic<std::uint64_t> synchronised{0};
    std::atomic<std::uint64_t> swapped{0};
  };

  void watch(QQuickWindow* window);
  void frameSwapped();

  std::shared_ptr<Frames> frames_ = std::make_shared<Frames>();
  QMetaObject::Connection synchronising_, swapping_, swapped_;
  std::uint64_t armedAt_ = 0;
  bool armed_ = false;
};

}  // namespace oblanto
