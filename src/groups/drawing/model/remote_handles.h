#pragma once

#include "groups/drawing/model/drawing_line.h"

namespace oblanto {

// The corner a resize handle of a handed-over tile resizes.
enum class ResizePoint { topLeft, topRight, bottomLeft, bottomRight };

// Where a handed-over item lies on the peer, in fractions of its area, and how it is flipped.
struct TilePlacement {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  DrawingMirror mirror;
  bool operator==(const TilePlacement&) const = default;
};

enum class HandleStep {
  // Nothing to do: a zero size on the screen or on the peer.
  ignored,
  // The placement changed and is to be sent.
  resized,
  // The step would have turned the item inside out: the handle now resizes from the opposite
  // corner and the mirror factor of that axis toggled; nothing changed in size and nothing is sent.
  flipped,
};

// One increment of a handle's drag, in points of a tile drawn geometryWidth × geometryHeight,
// positive to the left and upwards. Width and height only ever stay above 0; there is no other
// limit.
HandleStep handleDrag(TilePlacement& placement, ResizePoint& mode, double geometryWidth, double geometryHeight,
                      double valueX, double valueY);

}  // namespace oblanto
