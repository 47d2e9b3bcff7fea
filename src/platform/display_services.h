#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/screen_rect.h"

namespace oblanto {

// Change flags of one display, with the values the display-reconfiguration reports use.
namespace display_change {
inline constexpr std::uint32_t kBeginConfiguration = 1;
inline constexpr std::uint32_t kMoved = 2;
inline constexpr std::uint32_t kSetMain = 4;
inline constexpr std::uint32_t kSetMode = 8;
inline constexpr std::uint32_t kAdd = 16;
inline constexpr std::uint32_t kRemove = 32;
inline constexpr std::uint32_t kEnabled = 256;
inline constexpr std::uint32_t kDisabled = 512;
inline constexpr std::uint32_t kMirror = 1024;
inline constexpr std::uint32_t kUnMirror = 2048;
}  // namespace display_change

// The attached screens and the reports of their changes (one call per changed display, after the
// change, with the display's id and its display_change flags).
class DisplayServices {
 public:
  virtual ~DisplayServices() = default;
  // Screen frames in the order of the screen list; the first is the main screen.
  virtual std::vector<ScreenRect> screens() const = 0;
  using ChangeHandler = std::function<void(std::uint32_t displayId, std::uint32_t flags)>;
  virtual void setChangeHandler(ChangeHandler handler) = 0;
};

}  // namespace oblanto
