#pragma once

// The model behind every on-screen menu: the entries of one playlist level (the level menu of the
// overlay and the channel menu) or of a menu component on a slide, and what a tap on an entry
// does. Menus list only the player's own loaded playlists.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "menu/model/local_menu_item.h"
#include "menu/model/menu_control.h"
#include "menu/model/remote_menu_item.h"
#include "playlist/model/content/content_type.h"
#include "playlist/model/playlist_level.h"

namespace oblanto {

// The axes along which entries are laid out and scrolled.
enum class MenuAxes { horizontal, vertical, both };

class MenuSettings {
 public:
  using TapAction = std::function<void(const MenuItem&)>;
  using Items = std::vector<std::shared_ptr<const MenuItem>>;

  // The level menu of an open playlist level.
  MenuSettings(const PlayNode& currentLevel, MenuControl& control, PictureAspectReader aspect);
  // The menu of a component on `slide` (the slide the component plays on; none when unknown).
  MenuSettings(const ContentType& content, const PlayNode* slide, MenuControl& control, PictureAspectReader aspect);

  std::string headline;
  Items items;
  MenuControl* control = nullptr;
  std::string backgroundtype;  // "hero", "translucent", else none
  MenuAxes scrollDirection = MenuAxes::horizontal;
  bool iconLabelVisible = true;
  bool headlineVisible = true;
  bool iconVisible = true;
  TapAction tapAction;
  double rowHeight = 1.0;
  // The other player whose menu a remote component shows (its host rendered and checked), what
  // it is asked for; none over the own playlist, and for a remote menu without a good host.
  struct RemoteSource {
    std::string host;
    std::string target;
    PlaylistLevel level = PlaylistLevel::slide;
  };
  std::optional<RemoteSource> remote;

  // Fills a remote menu from the other player's answer: its headline, then its entries, each
  // with the menu's own host, whatever host the answer named.
  void takeAnswer(MenuInformation answer);

  // The level a menu lists below an open level of this type.
  static PlaylistLevel listedLevel(std::optional<PlaylistLevel> openLevel);
  // The level a component's data type lists: "channels", "programs", else slides.
  static PlaylistLevel listedLevel(const std::optional<std::string>& datatype);
  static MenuAxes axesOf(const std::optional<std::string>& scrolling);

  // The elements of `kind` below `node` that menus show (menu.item.active true or absent).
  static std::vector<const PlayNode*> visibleElements(const PlayNode& node, PlaylistLevel kind,
                                                      const MenuControl::Roots& playlists);
  static std::vector<const PlayNode*> collectElements(const PlayNode& node, PlaylistLevel kind,
                                                      const MenuControl::Roots& playlists);

  // A tap in a level menu: opens the entry's level, or plays the slide and keeps its program's
  // menu open (show_menu) or closes the menu.
  static void tapLevelItem(MenuControl& control, const MenuItem& item);
  // A tap in a component menu over the own playlist: plays the entry and remembers what played.
  static void tapContentItem(MenuControl& control, const MenuItem& item);

 private:
  void fill(const PlayNode& start, PlaylistLevel kind, PictureAspectReader aspect);
};

}  // namespace oblanto
