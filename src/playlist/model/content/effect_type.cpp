/*
 * Turns one keyed XML record into an effect and writes an effect back under the same keys.
 * Decoding settles the type first, because without it none of the other keys is looked at; after
 * that every read is an independent attempt, so one unusable value leaves just its own field
 * absent. Encoding hands the fields to the writer as they are, absent ones included.
 */
#include "playlist/model/content/effect_type.h"

#include "playlist/model/reading/keyed_node.h"
#include "playlist/model/reading/keyed_writer.h"

namespace oblanto {

EffectType EffectType::decode(const XmlValue& value) {
  const KeyedNode node = value.keyed();
  const auto type = node.attempt<std::string>("type");
  // Returns before any other read, so a record with a colour but no readable type gives kind
  // "unknown" and the colour is dropped.
  if (!type) return EffectType("unknown");
  EffectType e(*type);
  e.value = node.attempt<std::string>("value");
  e.color = node.attempt<std::string>("color");
  e.opacity = node.attempt<float>("opacity");
  e.offset_x = node.attempt<float>("offset_x");
  e.offset_y = node.attempt<float>("offset_y");
  e.blur = node.attempt<float>("blur");
  e.size = node.attempt<float>("size");
  e.radius = node.attempt<float>("radius");
  e.brightness = node.attempt<float>("brightness");
  e.contrast = node.attempt<float>("contrast");
  e.grayscale = node.attempt<float>("grayscale");
  e.huerotate = node.attempt<float>("hue-rotate");
  e.invert = node.attempt<float>("invert");
  e.saturate = node.attempt<float>("saturate");
  e.sepia = node.attempt<float>("sepia");
  e.width = node.attempt<float>("width");
  e.height = node.attempt<float>("height");
  e.enable = node.attempt<bool>("enable");
  e.fps = node.attempt<float>("fps");
  e.offset = node.attempt<std::string>("offest");
  e.direction = node.attempt<std::string>("direction");
  e.duration = node.attempt<float>("duration");
  e.style = node.attempt<ImageStyle>("style");
  e.media_file = node.attempt<std::string>("media_file");
  e.x = node.attempt<float>("x");
  e.y = node.attempt<float>("y");
  e.z = node.attempt<float>("z");
  // Second typed read of keys already tried as numbers above. The two attempts do not affect each
  // other, so test the number and the flag for presence separately.
  e.x_bool = node.attempt<bool>("x");
  e.y_bool = node.attempt<bool>("y");
  e.z_bool = node.attempt<bool>("z");
  return e;
}

// Keys must match decode word for word, including "offest"; the order may differ, as decode looks
// fields up by key. An effect decoded without a type is written as "unknown".
void EffectType::encode(KeyedWriter& writer) const {
  writer.write("type", type_);
  writer.write("value", value);
  writer.write("color", color);
  writer.write("opacity", opacity);
  writer.write("offset_x", offset_x);
  writer.write("offset_y", offset_y);
  writer.write("blur", blur);
  writer.write("x", x);
  writer.write("y", y);
  writer.write("z", z);
  writer.write("size", size);
  writer.write("radius", radius);
  writer.write("brightness", brightness);
  writer.write("contrast", contrast);
  writer.write("grayscale", grayscale);
  writer.write("hue-rotate", huerotate);
  writer.write("invert", invert);
  writer.write("saturate", saturate);
  writer.write("sepia", sepia);
  writer.write("width", width);
  writer.write("height", height);
  writer.write("enable", enable);
  writer.write("fps", fps);
  writer.write("offest", offset);
  writer.write("direction", direction);
  writer.write("duration", duration);
  writer.write("style", style);
  writer.write("media_file", media_file);
}

}  // namespace oblanto
