/*
 * Answers a tap on the tool palette, where presetFrame having no frame for a tool is what marks it
 * as one that draws by hand, and finds a free file name for a saved drawing.
 */
#include "groups/drawing/model/drawing_tools.h"

#include <array>

namespace oblanto {

std::optional<DrawingRect> presetFrame(LineMode tool) {
  switch (tool) {
    case LineMode::arrow: return DrawingRect{0.5, 0.55, 0.35, 0.1};
    case LineMode::line: return DrawingRect{0.5, 0.55, 0.35, 0.005};
    case LineMode::rectangle:
    case LineMode::triangle: return DrawingRect{0.5, 0.5, 0.35, 0.35};
    case LineMode::circle: return DrawingRect{0.5, 0.5, 0.196875, 0.35};
    case LineMode::draw:
    case LineMode::pointer: break;
  }
  return std::nullopt;
}

std::optional<Line> selectTool(LineMode tool, bool& drawingActivated, LineMode& selectedMode, HexColor color,
                               double lineWidth) {
  const auto frame = presetFrame(tool);
  if (!frame) {
    drawingActivated = !drawingActivated;
    selectedMode = tool;
    return std::nullopt;
  }
  drawingActivated = false;
  Line shape = Line::make(color, lineWidth, tool);
  // Set directly, since the shape has no points to derive a frame from; a later updateFrame would
  // keep it for the same reason.
  shape.frame = frame;
  return shape;
}

std::optional<std::string> drawingFileName(const std::tm& local, const std::function<bool(const std::string&)>& taken) {
  std::array<char, 64> stamp{};
  // strftime returns 0 when the text does not fit, and the buffer's contents are then unspecified.
  if (std::strftime(stamp.data(), stamp.size(), "%Y-%m-%d %H.%M.%S", &local) == 0) return std::nullopt;
  const std::string stem = std::string("Drawing-") + stamp.data();
  for (int n = 1; n <= 1000; ++n) {
    std::string name = n == 1 ? stem + ".jpg" : stem + " (" + std::to_string(n) + ").jpg";
    if (!taken(name)) return name;
  }
  return std::nullopt;
}

}  // namespace oblanto
