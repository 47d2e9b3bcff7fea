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

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
};

}  // namespace oblanto
