#pragma once

#include <memory>

#include "platform/window_list.h"

namespace oblanto {

// Viewable top-level windows of the X server named by DISPLAY: the window manager's client list
// (_NET_CLIENT_LIST) when one runs, else the children of the root window. Without an X server
// (Wayland, no display) there is no list.
class X11WindowList final : public WindowList {
 public:
  X11WindowList();
  ~X11WindowList() override;
  std::optional<std::vector<OnScreenWindow>> onScreenWindows() override;
  // Found by _NET_WM_PID; activated through the window manager (_NET_ACTIVE_WINDOW), else, with
  // no window manager, raised and focused directly.
  bool activateWindowsOf(std::int64_t processId) override;
  // True while the X server answers.
  bool connected() const;

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
};

}  // namespace oblanto
