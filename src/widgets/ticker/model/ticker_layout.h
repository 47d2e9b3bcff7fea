#pragma once

#include "components/model/aspect_ratio.h"

// The ticker card's rules: which layout a frame gets, how long an entry stays, how entries change
// and how their texts line up.

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "playlist/model/content/transition_type.h"
#include "playlist/model/meta_type.h"

namespace oblanto {

enum class TickerLayout { wide, stacked, portrait, brenwick };

std::string_view toString(TickerLayout layout);

// Any metadata entry named "style" whose value is "brenwick", both in any case.
bool isBrenwickStyle(const std::vector<MetaType>& metadata);

// w × h is the component's frame; positionHeight its height as a fraction of the slide.
TickerLayout tickerLayout(bool brenwick, double w, double h, double positionHeight);

// Seconds an entry stays: its own duration, else the animation's speed (6 without one) plus the
// change's 1 s.
double tickerInterval(std::optional<double> itemDuration, const std::optional<TransitionType>& animation);

// The next index after `index` in a list of `count` entries.
int nextTickerIndex(int index, int count);

using BezierCurve = std::array<double, 4>;

// How the shown card leaves and the next one comes in.
struct TickerCardChange {
  // The incoming card starts at this offset: in points when `fromInPoints`, else in card sizes.
  double fromX = 0, fromY = 0;
  bool fromInPoints = false;
  BezierCurve moveInCurve{0, 0, 0.58, 1};  // ease-out
  double moveInSeconds = 1.0;
  bool fadesIn = false;
  BezierCurve fadeInCurve{0, 0, 0.58, 1};
  double fadeInSeconds = 1.0;
  // The leaving card ends at this offset, in card sizes.
  double toX = 0, toY = 0;
  bool fadesOut = false;
  BezierCurve moveOutCurve{0, 0, 0.58, 1};
  double moveOutSeconds = 1.0;
  // No animation at all: the new card replaces the old one at once.
  bool immediate = false;
};

TickerCardChange tickerCardChange(const std::optional<TransitionType>& animation);

enum class TickerTextAlignment { leading, centre, trailing };

TickerTextAlignment tickerTextAlignment(bool hasMedia, const std::optional<TransitionType>& animation);

}  // namespace oblanto
