/*
 * Holds the controller's drawing choices and passes on to the hub the ones that change the
 * selection or the backdrop.
 */
#include "groups/drawing/model/drawing_vars.h"

namespace oblanto {

std::optional<TouchpadState> touchpadStateFromRaw(std::string_view raw) {
  if (raw == "minimized") return TouchpadState::minimized;
  if (raw == "default") return TouchpadState::default_;
  if (raw == "draw") return TouchpadState::draw;
  return std::nullopt;
}

const std::array<HexColor, 5>& DrawingVars::colorPickerColors() {
  // Built once, on the first call, and shared from then on; the first entry is also the colour a
  // new DrawingVars starts with.
  static const std::array<HexColor, 5> colors{colorFromHex("ffffff"), colorFromHex("eb5b49"), colorFromHex("4ca26d"),
                                              colorFromHex("f6c443"), colorFromHex("b2b2b2")};
  return colors;
}

// The hub is kept by reference and must outlive this object. The starting values are stored
// without telling the hub.
DrawingVars::DrawingVars(DrawingHub& hub, bool touchpadMinimized)
    : color(colorPickerColors()[0]),
      hub_(hub),
      touchpadState_(touchpadMinimized ? TouchpadState::minimized : TouchpadState::default_) {}

void DrawingVars::setBackground(FlingoBackgrounds background) {
  background_ = background;
  hub_.setBackground(background);
}

void DrawingVars::setDrawingActivated(bool on) {
  // Stored before the hub is called, so a hub that reads the switch back sees the new value.
  drawingActivated_ = on;
  if (on) {
    hub_.setSelected(std::nullopt);
    return;
  }
  auto lines = hub_.handedOverLines();
  if (!lines.empty()) return hub_.setSelected(lines.back());
  auto others = hub_.handedOverComponents();
  hub_.setSelected(others.empty() ? std::nullopt : std::optional<std::string>(others.back()));
}

void DrawingVars::setTouchpadState(TouchpadState state) {
  touchpadState_ = state;
  if (state != TouchpadState::draw) setBackground(FlingoBackgrounds::blur);
}

}  // namespace oblanto
