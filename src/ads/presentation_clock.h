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
// before it takes the scene's state, tells through `frameStarting` how long frames took from that
// moment to their swap, and how far apart they come: a change made now is on screen about `lead`
// later and stays there until about `interval` after that. A frame that shows a new layer takes
// longer than one that shows what the last one did (its pictures go to the graphics memory then),
// so frames marked through `changedInThisFrame()` are timed apart: the lead is the median of the
// recent other frames, which follows the machine's load from frame to frame, plus the median of
// what the last few such frames took beyond the median of their time. A first change can take far
// longer once (a kind of picture drawn for the first time has its program made then), and a median
// of fewer than three cannot set one aside: until three changes are timed, a change is taken to
// need half a frame interval more than the other frames (what it adds is the drawing and the
// pictures of one layer, more than nothing and less than a frame's work).
class PresentationClock : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool framesWanted READ framesWanted WRITE setFramesWanted NOTIFY framesWantedChanged)

 public:
  explicit PresentationClock(QQuickItem* parent = nullptr);
  ~PresentationClock() override;

  bool framesWanted() const { return frames_->wanted.load(); }
  void setFramesWanted(bool wanted);

  // When a change made in the frame prepared now reaches the screen: the median of the recent
  // frames' times from preparation to swap, plus what frames that showed a change took beyond it;
  // none before the first swap. Main thread, as what follows.
  std::optional<std::chrono::microseconds> lead() const;
  // The median time between frames while they were wanted; none before two came.
  std::optional<std::chrono::microseconds> interval() const;
  // The frame being prepared shows a change (from a handler of frameStarting).
  Q_INVOKABLE void changedInThisFrame();

 signals:
  // On the main thread, before the frame is synchronised; each figure is 0 while unknown.
  void frameStarting(double leadMs, double intervalMs);
  void framesWantedChanged();

 private:
  // The last few frames' times from preparation to swap, in ns.
  struct Times {
    static constexpr std::size_t kKept = 15;
    std::array<std::int64_t, kKept> took{};
    std::size_t count = 0;
    void add(std::int64_t ns) { took[count++ % kKept] = ns; }
    std::optional<std::int64_t> median() const;
  };
  // Changes timed before their excess counts.
  static constexpr std::size_t kChangesTimed = 3;
  // Shared with the render thread, which swaps the frames; it never touches the item.
  struct Frames {
    std::atomic<std::int64_t> preparedAt{0};  // steady clock, ns: the frame last prepared
    std::atomic<bool> preparedChanged{false};
    std::atomic<bool> wanted{false};
    std::int64_t synchronisedAt = 0;  // render thread: the preparation of the frame being drawn
    bool synchronisedChanged = false;
    mutable std::mutex mutex;  // guards what follows
    // The plain frames' times, and how much longer each changed frame took than their median
    // then.
    Times plain, excess;
  };

  void watch(QQuickWindow* window);
  void prepared();

  std::shared_ptr<Frames> frames_ = std::make_shared<Frames>();
  QMetaObject::Connection animating_, synchronising_, swapped_;
  // Main thread: the times between frames that came one after another while they were wanted.
  Times intervals_;
  std::int64_t lastWanted_ = 0;
};

}  // namespace oblanto
