/*
 * Turns a node's menu element into a MenuType and writes one back through a KeyedWriter under the
 * same keys. MenuType::decode hands each child element to the decoder of its own small part, and a
 * failure in a part fails the whole menu. Each decoder starts with keyed(), which refuses an
 * element that holds nothing.
 */
#include "playlist/model/menu_type.h"

#include "playlist/model/reading/keyed_node.h"
#include "playlist/model/reading/keyed_writer.h"

namespace oblanto {

ItemType ItemType::decode(const XmlValue& value) { return {value.keyed().require<bool>("active")}; }
void ItemType::encode(KeyedWriter& writer) const { writer.write("active", active); }

HeadlineType HeadlineType::decode(const XmlValue& value) { return {value.keyed().require<bool>("visible")}; }
void HeadlineType::encode(KeyedWriter& writer) const { writer.write("visible", visible); }

IconlabelType IconlabelType::decode(const XmlValue& value) { return {value.keyed().require<bool>("visible")}; }
void IconlabelType::encode(KeyedWriter& writer) const { writer.write("visible", visible); }

BackgroundType BackgroundType::decode(const XmlValue& value) { return {value.keyed().require<std::string>("type")}; }
void BackgroundType::encode(KeyedWriter& writer) const { writer.write("type", type); }

// Only a missing action becomes "default"; a written one is kept unchecked, so "home" stays
// "home". An element with nothing in it fails at keyed() before the default can apply.
MenubuttonType MenubuttonType::decode(const XmlValue& value) {
  // A record without an action works the menu levels.
  return {value.keyed().optional<std::string>("action").value_or("default")};
}
void MenubuttonType::encode(KeyedWriter& writer) const { writer.write("action", action); }

RemoteType RemoteType::decode(const XmlValue& value) { return {value.keyed().require<MenubuttonType>("menubutton")}; }
void RemoteType::encode(KeyedWriter& writer) const { writer.write("menubutton", menubutton); }

MenuType MenuType::decode(const XmlValue& value) {
  const KeyedNode node = value.keyed();
  MenuType menu;
  menu.isVisible = node.optional<bool>("isVisible").value_or(false);
  menu.show_menu = node.optional<bool>("show_menu").value_or(false);
  // An empty item element still reaches ItemType::decode and fails there, while an empty headline,
  // iconlabel, remote or background counts as absent.
  menu.item = node.require<ItemType>("item");
  menu.headline = node.optional<HeadlineType>("headline");
  menu.iconlabel = node.optional<IconlabelType>("iconlabel");
  menu.remote = node.optional<RemoteType>("remote");
  menu.background = node.optional<BackgroundType>("background");
  return menu;
}

void MenuType::encode(KeyedWriter& writer) const {
  writer.write("isVisible", isVisible);
  writer.write("show_menu", show_menu);
  writer.write("item", item);
  writer.write("headline", headline);
  writer.write("iconlabel", iconlabel);
  writer.write("remote", remote);
  writer.write("background", background);
}

}  // namespace oblanto
