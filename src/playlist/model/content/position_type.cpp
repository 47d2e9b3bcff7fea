/*
 * Converts a component's placement record to a PositionType and back, using the same six keys both
 * ways. A table fixed at compile time gives each key an index; decode passes RecordWalk a callback
 * that stores the value of each index in its field. The numbers are checked only after the walk is
 * settled.
 */
#include "playlist/model/content/position_type.h"

#include <cmath>

#include "playlist/model/reading/keyed_writer.h"
#include "playlist/model/reading/record_fields.h"

namespace oblanto {
namespace {

constexpr auto kPositionKeys = recordKeys("type", "x", "y", "z", "width", "height");
constexpr auto kPositionIndexed = kPositionKeys.set();
constexpr auto kPositionRequired = kPositionKeys.set("type", "x", "y", "z", "width", "height");

}  // namespace

PositionType PositionType::decode(const XmlValue& value) {
  PositionType p;
  const auto read = [&](std::size_t key, const XmlValue& v) {
    switch (key) {
      case kPositionKeys.at("type"): p.type = readAs<SharedText<>>(v); break;
      case kPositionKeys.at("x"): p.x = readAs<float>(v); break;
      case kPositionKeys.at("y"): p.y = readAs<float>(v); break;
      case kPositionKeys.at("z"): p.z = readAs<float>(v); break;
      case kPositionKeys.at("width"): p.width = readAs<float>(v); break;
      case kPositionKeys.at("height"): p.height = readAs<float>(v); break;
    }
  };
  const RecordWalk<kPositionKeys, kPositionIndexed, kPositionRequired> node(value, read);
  node.settle();
  // One NaN or infinity rejects the whole record. Only finiteness is tested: zero, negative
  // fractions and fractions above 1 pass.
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
