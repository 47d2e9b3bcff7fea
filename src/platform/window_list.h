#pragma once

#include <optional>
#include <string>
#include <vector>

namespace oblanto {

// One window on screen and the program it belongs to.
struct OnScreenWindow {
  std::string instanceName;  // under X11 the two parts of WM_CLASS
  std::string className;
  std::string title;
};

// The windows that are on screen now; none when the window server cannot be asked.
class WindowList {
 public:
  virtual ~WindowList() = default;
  virtual std::optional<std::vector<OnScreenWindow>> onScreenWindows() = 0;
};

}  // namespace oblanto
