#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "app/model/player_window_frame.h"

namespace oblanto {

// The attached screens and the reports of their changes (one call per changed display, after the
// change, with the display's id and the change flags of app/model/display_change.h).
class DisplayServices {
 public:
  virtual ~DisplayServices() = default;
  // Screen frames in the order of the screen list; the first is the main screen.
  virtual std::vector<ScreenRect> screens() const = 0;
  using ChangeHandler = std::function<void(std::uint32_t displayId, std::uint32_t flags)>;
  virtual void setChangeHandler(ChangeHandler handler) = 0;
};

}  // namespace oblanto
