#pragma once

#include "menu/model/menu_control.h"

namespace oblanto {

class PlayControl;

// The menus' view of a playback controller: taps play through its manual play, with the menu's
// trigger, and open levels in its menu state. Lives as long as the controller it is made for.
class PlayControlMenu final : public MenuControl {
 public:
  explicit PlayControlMenu(PlayControl& control) : control_(control) {}

  // The one for `control`, made on first use and owned by it.
  static PlayControlMenu& of(PlayControl& control);

  const Roots& playlists() const override;
  const PlayNode* currentProgram() const override;
  const PlayNode* mainSlide() const override;
  const PlayNode* menuLevel() const override;
  void setMenuLevel(const PlayNode* level) override;
  void playSound(const std::string& sound) override;
  void startTouchTimeoutTimer() override;
  bool playFromMenu(const PlayNode& element) override;
  void addToManualPlayHistory(const PlayNode* previous) override;
  std::string renderedTemplate(const std::string& text) const override;
  void sendRemotePlay(const std::string& host, const std::string& id) override;

  PlayControl& control() const { return control_; }

 private:
  PlayControl& control_;
};

}  // namespace oblanto
