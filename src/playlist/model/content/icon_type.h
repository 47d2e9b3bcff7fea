#pragma once

// The icon of a node or menu component: a media file of the content group, and whether a menu
// component shows entry icons (an icon without "visible" hides them).

#include <string>

namespace oblanto {

class KeyedWriter;
class XmlValue;

struct IconType {
  std::string media_id;
  std::string media_file;
  std::string media_origname;
  bool visible = false;

  static IconType decode(const XmlValue& value);
  void encode(KeyedWriter& writer) const;
  friend bool operator==(const IconType&, const IconType&) = default;
};

}  // namespace oblanto
