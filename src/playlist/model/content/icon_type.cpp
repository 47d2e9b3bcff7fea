/*
 * Reads an icon record and writes it back, replacing missing values with plain defaults, so users
 * of the icon need no presence checks.
 */
#include "playlist/model/content/icon_type.h"

#include "playlist/model/reading/keyed_node.h"
#include "playlist/model/reading/keyed_writer.h"

namespace oblanto {

IconType IconType::decode(const XmlValue& value) {
  const KeyedNode node = value.keyed();
  IconType icon;
  // A missing key and an empty text end up the same.
  icon.media_id = node.optional<std::string>("media_id").value_or("");
  icon.media_file = node.optional<std::string>("media_file").value_or("");
  icon.media_origname = node.optional<std::string>("media_origname").value_or("");
  icon.visible = node.optional<bool>("visible").value_or(false);
  return icon;
}

// Defaults are written like real values: an icon read without "visible" is passed on as false.
void IconType::encode(KeyedWriter& writer) const {
  writer.write("media_id", media_id);
  writer.write("media_file", media_file);
  writer.write("media_origname", media_origname);
  writer.write("visible", visible);
}

}  // namespace oblanto
