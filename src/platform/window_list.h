#pragma once

#include <cstdint>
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
  // Brings the on-screen windows of a process to the front and gives one the focus; false when
  // the process shows none or the window server takes no such request.
  virtual bool activateWindowsOf(std::int64_t processId) {
    (void)processId;
    return false;
  }
};

}  // namespace oblanto
