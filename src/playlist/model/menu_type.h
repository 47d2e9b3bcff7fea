#pragma once

// How a node shows in the on-screen menus, and the small parts that menu components share.

#include <optional>
#include <string>

namespace oblanto {

class KeyedWriter;
class XmlValue;

struct ItemType {
  bool active = false;  // false hides the node from menus
  static ItemType decode(const XmlValue& value);
  void encode(KeyedWriter& writer) const;
  friend bool operator==(const ItemType&, const ItemType&) = default;
};

struct HeadlineType {
  bool visible = false;
  static HeadlineType decode(const XmlValue& value);
  void encode(KeyedWriter& writer) const;
  friend bool operator==(const HeadlineType&, const HeadlineType&) = default;
};

struct IconlabelType {
  bool visible = false;
  static IconlabelType decode(const XmlValue& value);
  void encode(KeyedWriter& writer) const;
  friend bool operator==(const IconlabelType&, const IconlabelType&) = default;
};

struct BackgroundType {
  std::string type;  // "hero", "translucent"; anything else is no background
  static BackgroundType decode(const XmlValue& value);
  void encode(KeyedWriter& writer) const;
  friend bool operator==(const BackgroundType&, const BackgroundType&) = default;
};

// The remote-control menu button: "back", "home", or the default behaviour.
struct MenubuttonType {
  std::string action;
  static MenubuttonType decode(const XmlValue& value);
  void encode(KeyedWriter& writer) const;
  friend bool operator==(const MenubuttonType&, const MenubuttonType&) = default;
};

struct RemoteType {
  MenubuttonType menubutton;
  static RemoteType decode(const XmlValue& value);
  void encode(KeyedWriter& writer) const;
  friend bool operator==(const RemoteType&, const RemoteType&) = default;
};

struct MenuType {
  bool isVisible = false;
  bool show_menu = false;
  std::optional<ItemType> item;  // required by the decoder; absent only in the empty menu
  std::optional<HeadlineType> headline;
  std::optional<IconlabelType> iconlabel;
  std::optional<RemoteType> remote;
  std::optional<BackgroundType> background;

  // Every present value must read; "item" is required.
  static MenuType decode(const XmlValue& value);
  void encode(KeyedWriter& writer) const;
  friend bool operator==(const MenuType&, const MenuType&) = default;
};

}  // namespace oblanto
