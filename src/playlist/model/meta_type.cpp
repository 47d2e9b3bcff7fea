/*
 * Reads and writes a named value, and finds one in a list by its name.
 */
#include "playlist/model/meta_type.h"

#include "playlist/model/reading/keyed_node.h"
#include "playlist/model/reading/keyed_writer.h"

namespace oblanto {

MetaType MetaType::decode(const XmlValue& element) {
  const KeyedNode node = element.keyed();
  MetaType meta;
  meta.name = node.optional<std::string>("name").value_or("");
  meta.type = node.optional<std::string>("type").value_or("");
  // Without text of its own the element leaves value absent, unlike name and type, which fall back
  // to empty text.
  meta.value = node.ownText();
  return meta;
}

void MetaType::encode(KeyedWriter& writer) const {
  writer.write("value", value);
  writer.write("name", name);
  writer.write("type", type);
}

// The result points into the list, so it must not outlive or survive a change of that vector; null
// when nothing matches.
const MetaType* MetaType::first(std::string_view named, const std::vector<MetaType>& in) {
  for (const auto& entry : in)
    if (entry.name == named) return &entry;
  return nullptr;
}

}  // namespace oblanto
