#include "menu/views/menu_overlay_model.h"

#include "base/settings/settings.h"
#include "menu/model/menu_layout.h"
#include "playback/play_control.h"

namespace oblanto {

MenuOverlayModel::MenuOverlayModel(PlayControl& control, QObject* parent) : QObject(parent), control_(&control) {
  connect(&control.menuState(), &MenuState::changed, this, &MenuOverlayModel::rebuild);
  connect(&control.current().observableProgram(), &ProgramState::refreshChanged, this,
          &MenuOverlayModel::programRefreshed);
  rebuild();
  // The program's current state counts as its first refresh.
  programRefreshed();
}

bool MenuOverlayModel::enabled() const { return control_ && control_->menuState().enabled(); }

void MenuOverlayModel::menuButtonPressed() {
  if (control_) control_->menuButtonPressed();
}

void MenuOverlayModel::programRefreshed() {
  if (!control_) return;
  const PlayNode* program = control_->current().observableProgram().program();
  control_->menuState().setLevel(program != nullptr && program->menuLook().showMenu ? program : nullptr);
}

void MenuOverlayModel::rebuild() {
  if (!control_) return;
  const PlayNode* level = control_->menuState().level();
  const double menuSize = menuSizeFactor(settings::menuSize.get());
  const QString kind = level == nullptr ? QString() : level->type() == PlaylistLevel::program ? "program" : "channel";
  // The same level again (a refresh, the enabled flag) keeps its menu; a channel menu keeps
  // the channel it switched to.
  if (level == shown_ && kind == kind_ && menuSize == menuSize_) {
    emit changed();
    return;
  }
  // The old menus go once the views have let go of them; their pending switch goes with them.
  if (program_) program_->deleteLater();
  if (channel_) {
    channel_->close();
    channel_->deleteLater();
  }
  program_ = nullptr;
  channel_ = nullptr;
  shown_ = level;
  kind_ = kind;
  menuSize_ = menuSize;
  if (level != nullptr && kind == "program") program_ = MenuListModel::forLevel(*level, *control_, this);
  if (level != nullptr && kind == "channel") channel_ = new ChannelMenuModel(*level, *control_, this);
  emit changed();
}

}  // namespace oblanto
