#pragma once

#include <optional>
#include <string>

#include "groups/drawing/model/drawing_line.h"

namespace oblanto {

// The stroke in progress on the controller's drawing surface, fed by the drags that passed the
// surface's minimum distance. A free-hand stroke grows point by point, the pointer keeps only its
// latest position, and a shape is re-sent unchanged. Every change re-sends the whole line, so the
// unfinished versions are coalesced: the surface takes at most one per display frame, carrying the
// latest points, and a long stroke no longer floods the peer. The finished line is always handed
// over.
class DrawingStroke {
 public:
  // What a lifted finger hands over: the finished free-hand line, or the id of the pointer the
  // peer is to stop.
  struct End {
    std::optional<Line> finished;
    std::optional<std::string> stoppedPointer;
  };

  explicit DrawingStroke(Line line) : line_(std::move(line)) {}

  // The stroke's points as drawn; its frame and relative points are those of the last version
  // taken.
  const Line& line() const { return line_; }
  // The tool palette's choice or the remote's fresh line; what was not taken yet is dropped.
  void setLine(Line line);

  void change(DrawingPoint location, double areaWidth);
  // The latest unfinished version, once; none when nothing changed since the last one taken.
  std::optional<Line> takeUnfinished();
  // Free-hand and pointer strokes start a fresh line under a new id in the same colour and width,
  // so every stroke reaches the peer under its own id; a shape ends with nothing to send.
  End end(DrawingPoint location, double areaWidth);

 private:
  Line line_;
  bool unsent_ = false;
  double areaWidth_ = 0;
};

}  // namespace oblanto
