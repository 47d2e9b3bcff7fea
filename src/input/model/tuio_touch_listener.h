#pragma once

// Turns the cursors of a TUIO source into input. While one finger is down it drives the pointer
// of the player's window (a tap clicks, a drag drags); every pressing finger is followed by a
// tracker: a gesture on the component under it or a free cursor that swipes. An open hand
// (bit 28 of the session id) hovers: it moves the pointer and presses nothing. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "input/model/touch_seams.h"
#include "input/model/tuio_listener.h"
#include "input/model/tuio_trackers.h"

namespace oblanto {

inline constexpr std::int64_t TUIO_OPEN_HAND = 0x10000000;
inline constexpr std::int64_t TUIO_RIGHT_HAND = 0x20000000;

class TUIOTouchListener final : public TuioListener {
 public:
  TUIOTouchListener(TouchControl& control, TouchTasks& tasks, PointerInjector& pointer, TouchGeometry geometry,
                    std::function<TouchCalibration()> calibration);
  // The cursors still listed stop telling it of their moves; its pending swipes and glides end.
  ~TUIOTouchListener() override;
  TUIOTouchListener(const TUIOTouchListener&) = delete;
  TUIOTouchListener& operator=(const TUIOTouchListener&) = delete;

  void addTuioCursor(TuioCursor& tcur) override;
  void updateTuioCursor(TuioCursor& tcur) override;
  void removeTuioCursor(TuioCursor& tcur) override { remove(tcur, true); }
  void dropTuioCursor(TuioCursor& tcur) override { remove(tcur, false); }

  bool nativeCursor() const { return nativeCursor_; }
  const std::vector<TuioCursor*>& cursors() const { return cursors_; }
  const std::vector<std::unique_ptr<TUIOTracker>>& trackers() const { return trackers_; }
  ScreenPoint screenPosition(const TuioPoint& point) const { return context_.screen(point); }
  // Told after every change of the cursor list or a listed cursor's position.
  void setCursorsChanged(std::function<void()> changed) { cursorsChanged_ = std::move(changed); }

 private:
  static bool openHand(const TuioCursor& c) { return (c.session_id & TUIO_OPEN_HAND) != 0; }
  void endPointerMode();
  // `lifted`: the source ended the cursor, so its release may tap, throw or swipe.
  void remove(TuioCursor& tcur, bool lifted);

  std::mutex tuioSemaphore_;
  TouchContext context_;
  PointerInjector& pointer_;
  bool nativeCursor_ = false;
  // The window's left button is down at this point (pointer mode with a closed hand).
  std::optional<ScreenPoint> pressedAt_;
  std::vector<TuioCursor*> cursors_;
  std::vector<std::unique_ptr<TUIOTracker>> trackers_;
  std::function<void()> cursorsChanged_;
};

}  // namespace oblanto
