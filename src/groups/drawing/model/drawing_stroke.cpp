#include "groups/drawing/model/drawing_stroke.h"

namespace oblanto {

void DrawingStroke::setLine(Line line) {
  line_ = std::move(line);
  unsent_ = false;
}

void DrawingStroke::change(DrawingPoint location, double areaWidth) {
  if (line_.mode == LineMode::draw) line_.points.push_back(location);
  else if (line_.mode == LineMode::pointer) line_.points.assign(1, location);
  // The frame is brought up to date when a version is taken, once a frame, not at every move.
  areaWidth_ = areaWidth;
  unsent_ = true;
}

std::optional<Line> DrawingStroke::takeUnfinished() {
  if (!unsent_) return std::nullopt;
  unsent_ = false;
  line_.updateFrame(areaWidth_);
  return line_;
}

DrawingStroke::End DrawingStroke::end(DrawingPoint location, double areaWidth) {
  End out;
  if (line_.mode == LineMode::pointer) {
    // An update still waiting would show the pointer again after its stop.
    out.stoppedPointer = line_.id;
    setLine(Line::make(line_.color, line_.lineWidth, LineMode::pointer));
  } else if (line_.mode == LineMode::draw) {
    line_.points.push_back(location);
    line_.updateFrame(areaWidth);
    line_.mode = isArrowGesture(line_.points, 5) ? LineMode::arrow : LineMode::draw;
    line_.setMirror();
    out.finished = line_;
    setLine(Line::make(line_.color, line_.lineWidth, LineMode::draw));
  }
  return out;
}

}  // namespace oblanto
