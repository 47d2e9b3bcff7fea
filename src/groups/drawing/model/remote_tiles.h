#pragma once

#include <optional>

#include "components/model/flingo_kinds.h"
#include "groups/drawing/model/remote_handles.h"

namespace oblanto {

// A double tap on a tile: the full area (1, 1 at 0, 0, compared exactly) becomes the centred
// window 0.3 × 0.3 at 0.35, 0.35; anything else becomes the full area.
void toggleFullArea(TilePlacement& p);

// One step of a tile's drag in an area of areaWidth × areaHeight points: a location outside the
// area is ignored (false) and the tile keeps its place; otherwise the tile moves by the distance
// from the reference (the last accepted location, or the drag's start on its first step).
bool dragTile(TilePlacement& p, double areaWidth, double areaHeight, double refX, double refY, double x, double y);

// The pinch's magnification m limited so that no side grows past maxSize and the smaller new side
// does not shrink below minSize; `last` is the magnification already applied (1 on the first step).
double clampedMagnitude(const TilePlacement& p, double m, double last, double minSize, double maxSize);
// Scales the tile about its centre from `last` to m (already limited).
void pinchTile(TilePlacement& p, double m, double last);

// The slider's glyph for a volume (-1: the item has none).
char16_t volumeGlyph(double volume);
// The volume a slider drag gives: the volume at the press plus the drag's share of the slider's
// width, limited to 0 … 1.
double sliderVolume(double startingValue, double dragX, double sliderWidth);

// A corner radius limited to half the shorter side.
double cornerRadius(double radius, double width, double height);

// The right bar's first button: what a tap does.
enum class WithdrawTap { withdrawSelection, clearAllAndClose };
WithdrawTap withdrawTap(bool minimized, bool hasSelection);
// Which of the right bar's buttons act for a kind of item (none: nothing selected).
bool playsAndPauses(std::optional<FlingoType> type);
bool skips(std::optional<FlingoType> type);

}  // namespace oblanto
