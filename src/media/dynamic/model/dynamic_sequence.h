#pragma once

// The steps of a dynamic component through its elements: the order it plays them in, which
// playable element comes next or before, and how long each one shows.

#include <functional>
#include <optional>
#include <vector>

#include "base/model/clock.h"
#include "base/model/time_zone.h"
#include "playback/model/component_playlist_controller.h"
#include "playback/model/component_playlist_element.h"
#include "playback/model/random_source.h"

namespace oblanto {

class DataType;

using DynamicElements = std::vector<ComponentPlaylistElementPtr>;

// The seconds of a transition that names none.
inline constexpr double kDynamicTransitionSeconds = 0.5;

// The elements playable now in play order: a random draw, or sorted by the files' original names
// without case (a stable sort: equal names keep the controller's order).
DynamicElements dynamicPlayOrder(ComponentPlaylistController& list, bool random, TimePoint now, const TimeZone& zone,
                                 const RandomBelow& draw);

// The seconds the transition takes off an element's time: 0.5 without a transition, none for
// "noAnimation", else its duration (0.5 when it has none).
double dynamicTransitionSeconds(const DataType* data);

// How long the element at `index` of `count` shows: its duration less the transition, but for the
// last element of a list that ends.
double dynamicElementSeconds(double duration, int index, int count, bool continuous, double transitionSeconds);

struct DynamicStep {
  std::optional<int> index;                // none: the list has ended
  std::optional<DynamicElements> redrawn;  // the list drawn anew at the wrap, to play from now on
};

// The next element after `index` that is playable at `now`. A continuous list wraps once, to its
// start; `redraw`, when given, draws the list anew there. Never reads outside the list, whatever
// the index.
DynamicStep dynamicNext(const DynamicElements& elements, int index, bool continuous, TimePoint now,
                        const TimeZone& zone, const std::function<DynamicElements()>& redraw);

// The element before `index` that is playable at `now`, wrapping from the first to the last
// whether the list is continuous or not; -1 when none is.
int dynamicPrevious(const DynamicElements& elements, int index, TimePoint now, const TimeZone& zone);

}  // namespace oblanto
