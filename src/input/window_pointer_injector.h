#pragma once

#include <QPointer>
#include <QWindow>

#include "input/model/touch_seams.h"

namespace oblanto {

// The pointer of the player's own window: touch frames become Qt mouse events sent to that
// window alone, never the system's pointer, so a touch source cannot click outside the player.
class WindowPointerInjector final : public PointerInjector {
 public:
  explicit WindowPointerInjector(QWindow* window = nullptr) : window_(window) {}
  void setWindow(QWindow* window) { window_ = window; }
  bool hasMainWindow() const override { return window_ != nullptr; }
  void post(PointerEventType type, ScreenPoint at) override;

 private:
  QPointer<QWindow> window_;
  bool pressed_ = false;
};

}  // namespace oblanto
