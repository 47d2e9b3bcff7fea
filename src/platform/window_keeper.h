#pragma once

namespace oblanto {

// The player's own window while another program is in front of it. Every call on the main thread.
class WindowKeeper {
 public:
  virtual ~WindowKeeper() = default;
  // Stops, and starts again, the task that pulls the player's window to the front now and then
  // (it does not run in the windowed debug mode).
  virtual void stopKeepInFront() = 0;
  virtual void startKeepInFront() = 0;
  // Lets other programs' windows come in front of the player's full-screen window; `lower` also
  // takes the player's window out of their way (out of sight where the window manager would keep
  // a full-screen window above them).
  virtual void letOthersInFront(bool lower) = 0;
  // Brings the player's window to the front with the focus, full-screen again above the others.
  virtual void activatePlayer() = 0;
};

}  // namespace oblanto
