#include "playlist/model/content/position_type.h"

#include <cmath>

#include "playlist/model/reading/keyed_writer.h"
#include "playlist/model/reading/record_fields.h"

namespace oblanto {
namespace {

constexpr auto kPositionKeys = recordKeys("type", "x", "y", "z", "width", "height");

}  // namespace

PositionType PositionType::decode(const XmlValue& value) {
  const RecordFields<kPositionKeys> node(value);
  PositionType p;
  p.type = node.require<std::string>("type");
  p.x = node.require<float>("x");
  p.y = node.require<float>("y");
  p.z = node.require<float>("z");
  p.width = node.require<float>("width");
  p.height = node.require<float>("height");
  for (float number : {p.x, p.y, p.z, p.width, p.height})
    if (!std::isfinite(number)) fail(ParserError::invalidPosition());
  return p;
}

void PositionType::encode(KeyedWriter& writer) const {
  writer.write("type", type);
  writer.write("x", x);
  writer.write("y", y);
  writer.write("z", z);
  writer.write("width", width);
  writer.write("height", height);
}

}  // namespace oblanto
