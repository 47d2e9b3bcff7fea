/*
 * Reads and writes a single transition and supplies the default one. Both decode and
 * defaultTransition take the animation type through parseType, so the file's keyword "none" and
 * unknown keywords end in the same case everywhere.
 */
#include "playlist/model/content/transition_type.h"

#include "base/logging/cloud_log.h"
#include "playlist/model/reading/keyed_node.h"
#include "playlist/model/reading/keyed_writer.h"

namespace oblanto {

TransitionType TransitionType::defaultTransition() {
  TransitionType t;
  t.duration = 0.0f;
  t.type = parseType("none");
  return t;
}

animationType TransitionType::parseType(std::string_view keyword) {
  // The keyword table spells this case "noAnimation", so without this test "none" would be logged
  // as unknown.
  if (keyword == "none") return animationType::noAnimation;
  if (auto value = keywordCase<animationType>(keyword)) return *value;
  DDLogCloud("Unknown type of animation or transition " + std::string(keyword), LogLevel::notice);
  return animationType::noAnimation;
}

TransitionType TransitionType::decode(const XmlValue& value) {
  const KeyedNode node = value.keyed();
  TransitionType t;
  if (auto easing = node.optional<std::string>("easing")) t.easing = keywordCase<TimingType>(*easing).value_or(TimingType::linear);
  t.duration = node.optional<float>("duration");
  t.speed = node.optional<float>("speed");
  t.direction = node.optional<directionType>("direction");
  // An absent type stays empty, which animation() gives as ""; an unknown one becomes noAnimation.
  if (auto type = node.optional<std::string>("type")) t.type = parseType(*type);
  return t;
}

void TransitionType::encode(KeyedWriter& writer) const {
  writer.write("easing", easing);
  writer.write("duration", duration);
  writer.write("speed", speed);
  writer.write("direction", direction);
  writer.write("type", type);
}

}  // namespace oblanto
