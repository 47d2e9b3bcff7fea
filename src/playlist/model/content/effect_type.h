#pragma once

// One visual instruction of a node or content element (background colour, border, rotation,
// shadow, crop, mirror, blur, slide background). Tolerant: only the kind can be missing, and a
// bad value costs only its own field.

#include <optional>
#include <string>

#include "playlist/model/reading/keyword.h"

namespace oblanto {

class KeyedWriter;
class XmlValue;

class EffectType {
 public:
  enum class ImageStyle { herolight, herodark, contain, cover, stretch };

  explicit EffectType(std::string type = "unknown") : type_(std::move(type)) {}

  const std::string& type() const { return type_; }

  std::optional<std::string> value;
  std::optional<std::string> color;
  std::optional<float> opacity;
  std::optional<float> offset_x;
  std::optional<float> offset_y;
  std::optional<float> blur;
  std::optional<float> x;
  std::optional<float> y;
  std::optional<float> z;
  std::optional<bool> x_bool;  // the keys "x", "y", "z" read a second time, as flags
  std::optional<bool> y_bool;
  std::optional<bool> z_bool;
  std::optional<float> size;
  std::optional<float> radius;
  std::optional<float> brightness;
  std::optional<float> contrast;
  std::optional<float> grayscale;
  std::optional<float> huerotate;  // key "hue-rotate"
  std::optional<float> invert;
  std::optional<float> saturate;
  std::optional<float> sepia;
  std::optional<float> width;
  std::optional<float> height;
  std::optional<bool> enable;
  std::optional<float> fps;
  std::optional<std::string> offset;  // key "offest", as stored content spells it
  std::optional<std::string> direction;
  std::optional<float> duration;
  std::optional<std::string> media_file;
  std::optional<ImageStyle> style;

  // Fails only when the element is not a keyed record. Without a readable "type" the effect is
  // kind "unknown" with every other field absent.
  static EffectType decode(const XmlValue& value);
  void encode(KeyedWriter& writer) const;

  friend bool operator==(const EffectType&, const EffectType&) = default;

 private:
  std::string type_;
};

template <>
struct KeywordTable<EffectType::ImageStyle> {
  static constexpr std::array<std::string_view, 5> keywords{"herolight", "herodark", "contain", "cover", "stretch"};
};

}  // namespace oblanto
