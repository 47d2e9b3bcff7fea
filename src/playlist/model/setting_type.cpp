/*
 * Reads and writes a settings entry and the resolution nested in it as keyed records. The key
 * names in each decode and encode pair must stay the same, or a written entry could not be read
 * back.
 */
#include "playlist/model/setting_type.h"

#include "playlist/model/reading/keyed_node.h"
#include "playlist/model/reading/keyed_writer.h"

namespace oblanto {

ResolutionType ResolutionType::decode(const XmlValue& value) {
  const KeyedNode node = value.keyed();
  ResolutionType r;
  r.width = node.require<float>("width");
  r.height = node.require<float>("height");
  r.mediatype = node.require<std::string>("mediatype");
  return r;
}

void ResolutionType::encode(KeyedWriter& writer) const {
  writer.write("width", width);
  writer.write("height", height);
  writer.write("mediatype", mediatype);
}

SettingType SettingType::decode(const XmlValue& value) {
  // An attribute or an empty element fails here, before any key is asked for.
  const KeyedNode node = value.keyed();
  SettingType s;
  s.type = node.require<std::string>("type");
  s.resolution = node.require<ResolutionType>("resolution");
  return s;
}

void SettingType::encode(KeyedWriter& writer) const {
  writer.write("type", type);
  writer.write("resolution", resolution);
}

}  // namespace oblanto
