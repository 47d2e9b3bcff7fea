#pragma once

// One transition of a node or content element ("in", "out"), or of a component's configuration
// ("animation", "transition").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "playlist/model/reading/keyword.h"

namespace oblanto {

class KeyedWriter;
class XmlValue;

enum class TimingType : std::uint8_t { linear, easeIn, easeOut, easeInOut, flingoElasticOut };

enum class animationType : std::uint8_t {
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
  gallery
};

enum class directionType : std::uint8_t { center, centerEnlarge, left, right, top, bottom };

template <>
struct KeywordTable<TimingType> {
  static constexpr std::array<std::string_view, 5> keywords{"linear", "easeIn", "easeOut", "easeInOut",
                                                            "flingoElasticOut"};
};
template <>
struct KeywordTable<animationType> {
  static constexpr std::array<std::string_view, 17> keywords{
      "noAnimation", "previous", "fade",    "movein", "moveout", "shift",      "zoom",   "fadeaway", "zoomout",
      "zoomin",      "wipe",     "curl",    "flip",   "flingo",  "typewriter", "scroll", "gallery"};
};
template <>
struct KeywordTable<directionType> {
  static constexpr std::array<std::string_view, 6> keywords{"center", "centerEnlarge", "left",
                                                            "right",  "top",           "bottom"};
};

struct TransitionType {
  TimingType easing = TimingType::linear;
  std::optional<float> duration;  // seconds
  std::optional<float> speed;
  std::optional<directionType> direction;
  std::optional<animationType> type;

  // The raw text of the animation type ("" without one).
  std::string_view animation() const { return type ? keywordOf(*type) : std::string_view(); }

  // linear, duration 0 (present), no speed, no direction, the animation type of "none".
  static TransitionType defaultTransition();

  // The keyword parser: "none" is noAnimation, every raw value is its case; any other keyword is
  // reported through the cloud-log call ("Unknown type of animation or transition " + keyword,
  // notice) and gives noAnimation.
  static animationType parseType(std::string_view keyword);

  // Keys "easing", "duration", "speed", "direction", "type". An unknown easing is linear; a
  // malformed number or direction fails the record.
  static TransitionType decode(const XmlValue& value);
  void encode(KeyedWriter& writer) const;

  friend bool operator==(const TransitionType&, const TransitionType&) = default;
};

}  // namespace oblanto
