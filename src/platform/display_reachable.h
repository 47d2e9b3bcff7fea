#pragma once

#include <string>
#include <vector>

namespace oblanto {

// Whether the window system Qt is about to use has a display for the player. Only X11 is asked
// (the "xcb" platform, which the user unit names and Qt takes by default without Wayland): without
// a display Qt would abort with advice to reinstall, and the service manager would start the
// player again and again. Other platforms (offscreen, a Wayland session, a list of fall-backs)
// count as reachable; Qt itself decides there. `arguments` is the command line, for "-platform".
bool displayReachable(const std::vector<std::string>& arguments);

}  // namespace oblanto
