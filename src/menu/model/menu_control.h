#pragma once

#include <memory>
#include <string>
#include <vector>

#include "playback/model/play_node.h"

namespace oblanto {

// What the menus need of the playback controller: the loaded playlists, what plays now, the menu
// state, the interface sound, the touch timeout and the manual play of a viewer.
class MenuControl {
 public:
  using Roots = std::vector<std::shared_ptr<const PlayNode>>;
  virtual ~MenuControl() = default;

  // The loaded playlists, in load order.
  virtual const Roots& playlists() const = 0;
  // The program that plays now and the slide shown now in the main layer; none when none.
  virtual const PlayNode* currentProgram() const = 0;
  virtual const PlayNode* mainSlide() const = 0;
  // The open menu level; assigning it also keeps the previous one as the last level.
  virtual const PlayNode* menuLevel() const = 0;
  virtual void setMenuLevel(const PlayNode* level) = 0;
  // The interface sound of that name ("menu").
  virtual void playSound(const std::string& sound) = 0;
  virtual void startTouchTimeoutTimer() = 0;
  // The manual play of a viewer from a menu: the trigger MENU_PLAY, then the node started at
  // the slide level. True when the main layer shows it.
  virtual bool playFromMenu(const PlayNode& element) = 0;
  virtual void addToManualPlayHistory(const PlayNode* previous) = 0;
  // `text` rendered as a template over the player's data; the text itself when it does not render.
  virtual std::string renderedTemplate(const std::string& text) const { return text; }
  // Asks another player to play its entry `id`, without waiting for it.
  virtual void sendRemotePlay(const std::string& host, const std::string& id) {
    (void)host;
    (void)id;
  }
};

// `node` held through the loaded root it hangs in; none when it hangs in no loaded playlist (a
// retired tree, or a node of no playlist at all).
std::shared_ptr<const PlayNode> holdLoadedNode(const MenuControl::Roots& playlists, const PlayNode* node);

}  // namespace oblanto
