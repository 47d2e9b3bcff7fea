/*
 * Turns the transition keywords of the playlist XML into enum values and back, and reads a whole
 * transition record from a node. One table per enum serves both directions, so a spelling is kept
 * in a single place. decodeTransitionType fetches the texts through xmlkeys and hands them to the
 * keyword lookups. A malformed number rejects the whole record, while an unknown keyword only
 * falls back to a default or leaves the field unset.
 */
#include "playback/model/transition_type.h"

#include <array>
#include <utility>

#include "core/logging/cloud_log.h"
#include "playback/model/xml_keys.h"

namespace oblanto {
namespace {

// The size must change together with the list: a row too many does not compile, but a row too few
// leaves a zero-initialised pair whose empty keyword would match an empty text.
constexpr std::array<std::pair<animationType, std::string_view>, 17> kAnimationTypes{{
    {animationType::noAnimation, "noAnimation"}, {animationType::previous, "previous"},
    {animationType::fade, "fade"},               {animationType::movein, "movein"},
    {animationType::moveout, "moveout"},         {animationType::shift, "shift"},
    {animationType::zoom, "zoom"},               {animationType::fadeaway, "fadeaway"},
    {animationType::zoomout, "zoomout"},         {animationType::zoomin, "zoomin"},
    {animationType::wipe, "wipe"},               {animationType::curl, "curl"},
    {animationType::flip, "flip"},               {animationType::flingo, "flingo"},
    {animationType::typewriter, "typewriter"},   {animationType::scroll, "scroll"},
    {animationType::gallery, "gallery"},
}};

constexpr std::array<std::pair<TimingType, std::string_view>, 5> kTimings{{
    {TimingType::linear, "linear"},
    {TimingType::easeIn, "easeIn"},
    {TimingType::easeOut, "easeOut"},
    {TimingType::easeInOut, "easeInOut"},
    {TimingType::flingoElasticOut, "flingoElasticOut"},
}};

constexpr std::array<std::pair<directionType, std::string_view>, 6> kDirections{{
    {directionType::center, "center"},
    {directionType::centerEnlarge, "centerEnlarge"},
    {directionType::left, "left"},
    {directionType::right, "right"},
    {directionType::top, "top"},
    {directionType::bottom, "bottom"},
}};

// The result points at a string literal, so it stays valid for the whole run. A value without a
// row gives an empty view.
template <class E, std::size_t N>
std::string_view nameOf(const std::array<std::pair<E, std::string_view>, N>& table, E value) {
  for (const auto& [v, n] : table)
    if (v == value) return n;
  return "";
}

// The match is exact and case-sensitive: "fade" is found, "Fade" is not.
template <class E, std::size_t N>
std::optional<E> valueOf(const std::array<std::pair<E, std::string_view>, N>& table, std::string_view text) {
  for (const auto& [v, n] : table)
    if (n == text) return v;
  return std::nullopt;
}

}  // namespace

std::string_view toString(animationType type) { return nameOf(kAnimationTypes, type); }
std::string_view toString(TimingType timing) { return nameOf(kTimings, timing); }
std::string_view toString(directionType direction) { return nameOf(kDirections, direction); }

std::optional<animationType> animationTypeFromString(std::string_view text) { return valueOf(kAnimationTypes, text); }
// Unlike the other two lookups this one cannot report an unknown word; it answers linear.
TimingType timingTypeFromString(std::string_view text) {
  return valueOf(kTimings, text).value_or(TimingType::linear);
}
std::optional<directionType> directionTypeFromString(std::string_view text) { return valueOf(kDirections, text); }

TimingType defaultTiming(animationType type) {
  switch (type) {
    case animationType::movein:
    case animationType::shift:
    case animationType::zoom:
    case animationType::zoomin:
    case animationType::flip:
      return TimingType::easeInOut;
    case animationType::flingo:
      return TimingType::flingoElasticOut;
    default:
      return TimingType::linear;
  }
}

animationType TransitionType::parseType(std::string_view keyword) {
  // "none" is the text defaultTransition writes, but the table spells the same value
  // "noAnimation". Converting "none" to the enum and back therefore yields "noAnimation".
  if (keyword == "none") return animationType::noAnimation;
  if (auto known = animationTypeFromString(keyword)) return *known;
  DDLogCloud("Unknown type of animation or transition " + std::string(keyword), LogLevel::notice);
  return animationType::noAnimation;
}

TransitionType TransitionType::defaultTransition() {
  TransitionType t;
  t.duration = 0.0F;
  t.type = animationType::noAnimation;
  t.animation = "none";
  return t;
}

// An empty result means failure. The error text is written only then, and only if the caller
// passed a place for it; on success it keeps its old content.
std::optional<TransitionType> decodeTransitionType(const pugi::xml_node& node, std::string* error) {
  auto fail = [&](const std::string& text) -> std::optional<TransitionType> {
    if (error != nullptr) *error = text;
    return std::nullopt;
  };
  if (!node) return fail("no value found for transition");
  TransitionType t;
  if (auto easing = xmlkeys::value(node, "easing")) t.easing = timingTypeFromString(*easing);
  // Both numbers share one path through a pointer to their field. A missing key leaves the field
  // at its initial value, while "1.5s" fails on the trailing letter and rejects the record.
  for (auto [key, field] : {std::pair{"duration", &t.duration}, std::pair{"speed", &t.speed}}) {
    if (auto text = xmlkeys::value(node, key)) {
      auto number = xmlkeys::parseDouble(*text);
      if (!number) return fail(std::string("value of \"") + key + "\" is not a number: " + *text);
      *field = static_cast<float>(*number);
    }
  }
  // An unknown word leaves the direction empty, which transitionEdge treats like center.
  if (auto direction = xmlkeys::value(node, "direction")) t.direction = directionTypeFromString(*direction);
  if (auto type = xmlkeys::value(node, "type")) {
    // The raw keyword is kept beside the parsed type, so an unknown one can still be read after
    // the type has become noAnimation.
    t.animation = *type;
    t.type = TransitionType::parseType(*type);
  }
  return t;
}

}  // namespace oblanto
