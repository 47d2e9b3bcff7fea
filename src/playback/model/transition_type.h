#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pugi {
class xml_node;
}

namespace oblanto {

// Animation kinds of a transition; the raw values are the case names.
enum class animationType {
  noAnimation,
  previous,
  fade,
  movein,
  moveout,
  shift,
  zoom,
  fadeaway,
  zoomout,
  zoomin,
  wipe,
  curl,
  flip,
  flingo,
  typewriter,
  scroll,
  gallery,
};

enum class TimingType { linear, easeIn, easeOut, easeInOut, flingoElasticOut };

enum class directionType { center, centerEnlarge, left, right, top, bottom };

std::string_view toString(animationType type);
std::string_view toString(TimingType timing);
std::string_view toString(directionType direction);
std::optional<animationType> animationTypeFromString(std::string_view text);
// An unknown keyword gives linear.
TimingType timingTypeFromString(std::string_view text);
std::optional<directionType> directionTypeFromString(std::string_view text);

// The easing a type uses when none is given.
TimingType defaultTiming(animationType type);

// One transition of a node or content element.
struct TransitionType {
  TimingType easing = TimingType::linear;
  std::optional<float> duration;
  std::optional<float> speed;
  std::optional<directionType> direction;
  std::optional<animationType> type;
  std::string animation;  // the raw text of the type

  // "none" and every raw value of animationType map to their case; any other keyword is
  // reported (cloud log, notice) and gives noAnimation.
  static animationType parseType(std::string_view keyword);
  // Linear, duration 0, no speed, no direction, noAnimation.
  static TransitionType defaultTransition();

  bool operator==(const TransitionType&) const = default;
};

// Reads the keys "easing", "duration", "speed", "direction", "type" (attribute or child element,
// trimmed). A number that does not parse fails the record: nullopt with `error` filled in.
std::optional<TransitionType> decodeTransitionType(const pugi::xml_node& node, std::string* error = nullptr);

}  // namespace oblanto
