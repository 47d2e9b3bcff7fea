/*
 * Turns a screen region into the name the log prints for it; a value outside the enumeration falls
 * through the switch and gives an empty text.
 */
#include "components/model/flingo_kinds.h"

namespace oblanto {

std::string_view caseName(ScreenRegion region) {
  switch (region) {
    case ScreenRegion::Top: return "Top";
    case ScreenRegion::TopLeft: return "TopLeft";
    case ScreenRegion::TopRight: return "TopRight";
    case ScreenRegion::Bottom: return "Bottom";
    case ScreenRegion::Left: return "Left";
    case ScreenRegion::Right: return "Right";
  }
  return "";
}

}  // namespace oblanto
