#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components/model/color_from_hex.h"
#include "components/model/flingo_kinds.h"
#include "groups/drawing/model/line_drawing.h"

namespace oblanto {

// The three layouts of the controller's touchpad.
enum class TouchpadState { minimized, default_, draw };

// The state whose raw value ("minimized", "default", "draw") equals the text exactly.
std::optional<TouchpadState> touchpadStateFromRaw(std::string_view raw);

// What the drawing state asks of the hand-over hub.
class DrawingHub {
 public:
  virtual ~DrawingHub() = default;
  // The ids of the layers handed over to the selected peer, oldest first: drawings, then the rest.
  virtual std::vector<std::string> handedOverLines() const = 0;
  virtual std::vector<std::string> handedOverComponents() const = 0;
  virtual void setSelected(std::optional<std::string> id) = 0;
  // Sends the backdrop to the selected peer.
  virtual void setBackground(FlingoBackgrounds background) = 0;
};

// The controller's drawing choices: tool, colour, width, backdrop and touchpad layout. Setting the
// drawing switch, the backdrop or the touchpad state tells the hub each time, also when the value
// stays the same.
class DrawingVars {
 public:
  // Widths are fractions of the drawing area's width.
  static constexpr std::array<double, 3> pencilStrokes{0.005, 0.0075, 0.01};
  static const std::array<HexColor, 5>& colorPickerColors();

  DrawingVars(DrawingHub& hub, bool touchpadMinimized);

  HexColor color;
  double lineWidth = pencilStrokes[0];
  std::optional<LineMode> mode;

  FlingoBackgrounds background() const { return background_; }
  void setBackground(FlingoBackgrounds background);
  bool drawingActivated() const { return drawingActivated_; }
  // Drawing on clears the selection; drawing off selects the newest drawing, else the newest
  // other layer, for moving and resizing.
  void setDrawingActivated(bool on);
  TouchpadState touchpadState() const { return touchpadState_; }
  // Leaving the drawing layout brings the blurred backdrop back.
  void setTouchpadState(TouchpadState state);

 private:
  DrawingHub& hub_;
  FlingoBackgrounds background_ = FlingoBackgrounds::blur;
  bool drawingActivated_ = false;
  TouchpadState touchpadState_;
};

}  // namespace oblanto
