#pragma once

// How a view draws a transition of its slide or component: the motion the type stands for, the
// easing curve it runs on and the edge a moving view comes from or leaves to.

#include <array>
#include <optional>
#include <string_view>

#include "playlist/model/content/transition_type.h"

namespace oblanto {

// "none" also for a transition without time.
enum class TransitionMotion { none, opacity, move, zoom, wipe, flip, flingo };

template <>
struct KeywordTable<TransitionMotion> {
  static constexpr std::array<std::string_view, 7> keywords{"none", "opacity", "move", "zoom",
                                                            "wipe", "flip",    "flingo"};
};

// The easing curves a transition runs on.
enum class TransitionCurve { linear, inQuad, outQuad, inOutQuad, outElastic };

// A step to one edge of the frame: x -1 is the left edge, +1 the right; y -1 the top, +1 the bottom.
struct TransitionEdge {
  int x = 0;
  int y = 0;
  friend bool operator==(const TransitionEdge&, const TransitionEdge&) = default;
};

// By type: fades and the typewriter fade; moves, shifts, scrolls and the gallery move; zooms;
// the wipe; flips and curls turn; flingo scales on the elastic curve. Without time, without a
// type, or for noAnimation and previous: none.
TransitionMotion transitionMotion(const std::optional<TransitionType>& transition);

// Flingo always springs (elastic out); other types take the transition's own easing.
TransitionCurve transitionCurve(const std::optional<TransitionType>& transition);

// The edge of the direction; without one a view comes in from the right and leaves to the left.
TransitionEdge transitionEdge(const std::optional<TransitionType>& transition, bool leaving);

// A zoom that starts larger than the frame and shrinks to it: the "centerEnlarge" direction or
// the zoomout type.
bool startsEnlarged(const std::optional<TransitionType>& transition);

// How a layer hands over from a slide leaving with one transition to the next one entering with
// another. Behind the layer lies black: wherever neither slide covers the frame, black shows.
//  - cover: the old slide stays at rest under the new one until that one is fully in; its own
//    out-transition is not drawn (the new one would uncover black around or beside it);
//  - push: both move at once and together keep the frame covered: a move out to one edge with a
//    move in from the opposite edge, or a wipe after a wipe, on the same time and curve;
//  - dissolve: both fade; the new slide is drawn over the old one at rest at the opacity
//    1 - (1 - in)(1 - out), so the picture mixes from one to the other and never darkens.
enum class SlideHandover { cover, push, dissolve };

template <>
struct KeywordTable<SlideHandover> {
  static constexpr std::array<std::string_view, 3> keywords{"cover", "push", "dissolve"};
};

SlideHandover slideHandover(const std::optional<TransitionType>& leaving, const std::optional<TransitionType>& entering);

}  // namespace oblanto
