#pragma once

#include <string_view>

namespace oblanto {

// How a picture fills its frame: fit letterboxes, fill crops, stretch ignores the aspect ratio.
enum class ContentMode { fit, fill, stretch };

// The mode a content's fit text names: "fit" or "contain" letterbox, "stretch" stretches, any
// other text fills.
constexpr ContentMode contentModeOf(std::string_view fit) {
  if (fit == "fit" || fit == "contain") return ContentMode::fit;
  if (fit == "stretch") return ContentMode::stretch;
  return ContentMode::fill;
}

// The mode a camera's fill text names: "cover" fills, "contain" letterboxes, any other text
// stretches.
constexpr ContentMode cameraFillModeOf(std::string_view fill) {
  if (fill == "cover") return ContentMode::fill;
  if (fill == "contain") return ContentMode::fit;
  return ContentMode::stretch;
}

// The name the views read.
constexpr const char* contentModeName(ContentMode mode) {
  switch (mode) {
    case ContentMode::fit: return "fit";
    case ContentMode::fill: return "fill";
    case ContentMode::stretch: break;
  }
  return "stretch";
}

}  // namespace oblanto
