/*
 * Adapts a playback controller to the interface the menus work with. Each call is passed on to the
 * controller or to its current playback, menu state or environment, and the adapter holds nothing
 * but the reference. Commands for another player go to the shared RemoteMenuClient instead.
 */
#include "menu/play_control_menu.h"

#include <QObject>

#include "base/settings/settings.h"
#include "components/model/templated_text.h"
#include "menu/remote_menu_client.h"
#include "playback/play_control.h"

namespace oblanto {

namespace {
// Owned by the controller's object tree, so it goes with the controller.
class Holder final : public QObject {
 public:
  Holder(PlayControl& control) : QObject(&control), menu(control) { setObjectName("oblantoPlayControlMenu"); }
  PlayControlMenu menu;
};
}  // namespace

// The controller's child list serves as the store: a Holder found there is reused, otherwise a new
// one attaches itself through its parent argument. Repeated calls for one controller therefore
// give the same object.
PlayControlMenu& PlayControlMenu::of(PlayControl& control) {
  for (QObject* child : control.children()) {
    if (auto* holder = dynamic_cast<Holder*>(child)) return holder->menu;
  }
  return (new Holder(control))->menu;
}

const MenuControl::Roots& PlayControlMenu::playlists() const { return control_.playlists(); }

const PlayNode* PlayControlMenu::currentProgram() const { return control_.current().observableProgram().program(); }

const PlayNode* PlayControlMenu::mainSlide() const {
  const SlideViewModel* model = control_.current().observableMainSlide().model();
  // The main slide may have no model, which reads as no slide.
  return model != nullptr ? model->slide() : nullptr;
}

const PlayNode* PlayControlMenu::menuLevel() const { return control_.menuState().level(); }

void PlayControlMenu::setMenuLevel(const PlayNode* level) { control_.menuState().setLevel(level); }

void PlayControlMenu::playSound(const std::string& sound) {
  const auto& play = control_.environment().playSound;
  // The environment's sound function may be unset; the tap is then silent.
  if (play) play(sound, settings::volumeLevel.get());
}

void PlayControlMenu::startTouchTimeoutTimer() { control_.startTouchTimeoutTimer(); }

bool PlayControlMenu::playFromMenu(const PlayNode& element) {
  // Set before play, so that the trigger is already in place when the controller starts the
  // element.
  control_.current().setTrigger(TriggerKind::MENU_PLAY);
  return control_.play(&element, PlaylistLevel::slide, true);
}

void PlayControlMenu::addToManualPlayHistory(const PlayNode* previous) { control_.addToManualPlayHistory(previous); }

std::string PlayControlMenu::renderedTemplate(const std::string& text) const {
  // A host is no HTML: its placeholders go in as they are.
  return renderTemplateUnescaped(text, control_.mustacheData()).value_or(text);
}

void PlayControlMenu::sendRemotePlay(const std::string& host, const std::string& id) {
  RemoteMenuClient::shared().sendPlay(host, id);
}

}  // namespace oblanto
