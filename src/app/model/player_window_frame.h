#pragma once

#include <vector>

#include "platform/screen_rect.h"

namespace oblanto {

// The smallest rectangle holding both; an empty rectangle still counts by its origin, as the
// union of the full-screen frame starts from the zero rectangle at the origin.
ScreenRect unite(const ScreenRect& a, const ScreenRect& b);

// The player window's frame for the screens in their order: in debug mode half of the first
// screen, centred on it; otherwise (or without screens) the union of all screens with the origin.
ScreenRect playerWindowFrame(bool debug, const std::vector<ScreenRect>& screens);

}  // namespace oblanto
