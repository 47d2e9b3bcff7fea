#pragma once

#include <memory>

#include "platform/screen_saver.h"

namespace oblanto {

// The X server's screen saver (MIT-SCREEN-SAVER, XScreenSaverSuspend) and DPMS on the display
// named by DISPLAY, over a connection of its own. The server ends the suspension by itself when
// that connection closes, so a player that dies leaves no screen saver held; DPMS, which is
// global, is switched back on by resume() and the destructor when it was on before. Without an X
// display (Wayland, none) nothing is held and one line says so.
class X11ScreenSaver final : public ScreenSaver {
 public:
  X11ScreenSaver();
  ~X11ScreenSaver() override;
  X11ScreenSaver(const X11ScreenSaver&) = delete;
  X11ScreenSaver& operator=(const X11ScreenSaver&) = delete;

  void suspend() override;
  void resume() override;
  bool isSuspended() const override { return suspended_; }

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
  bool suspended_ = false;
  bool dpmsWasEnabled_ = false;
};

}  // namespace oblanto
