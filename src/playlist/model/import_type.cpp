/*
 * Reads an import from three required keys, each an attribute or else a child element; a missing
 * one fails with keyNotFound.
 */
#include "playlist/model/import_type.h"

#include "playlist/model/reading/keyed_node.h"

namespace oblanto {

ImportType ImportType::decode(const XmlValue& value) {
  const KeyedNode node = value.keyed();
  ImportType import;
  import.src = node.require<std::string>("src");
  import.shadowtag = node.require<std::string>("shadowtag");
  import.xpath = node.require<std::string>("xpath");
  return import;
}

}  // namespace oblanto
