#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "groups/drawing/model/drawing_line.h"

namespace oblanto {

// Where a shape of the tool palette lands on the peer, in fractions of its area; none for the
// free-hand and pointer tools, which draw instead. The circle is 0.35 × 9/16 wide, so it is round
// on a 16:9 screen.
std::optional<DrawingRect> presetFrame(LineMode tool);

// A tap on a tool of the palette. The free-hand and pointer tools switch drawing on or off and
// become the selected tool; a shape tool switches drawing off and answers the shape to hand over
// at once, in the palette's colour and width, at its preset frame and without points.
std::optional<Line> selectTool(LineMode tool, bool& drawingActivated, LineMode& selectedMode, HexColor color,
                               double lineWidth);

// "Drawing-yyyy-MM-dd HH.mm.ss.jpg" of a local time; a name already taken gets " (2)", " (3)"…
// before the extension, so a second save in the same second keeps the first. None when even the
// thousandth name is taken.
std::optional<std::string> drawingFileName(const std::tm& local, const std::function<bool(const std::string&)>& taken);

}  // namespace oblanto
