#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "menu/views/channel_menu_model.h"
#include "menu/views/menu_list_model.h"

namespace oblanto {

// What the menu overlay over the played content shows: the open level's menu (the grid for a
// program, the channel menu for any other level) and, while menus are enabled, the menu button.
// It follows the menu state at once, and opens or closes the menu at every refresh of the
// playing program by the program's show_menu. Main thread.
class MenuOverlayModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The player makes the menu overlay.")
  Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
  // "program", "channel", or "" while the menu is closed.
  Q_PROPERTY(QString levelKind READ levelKind NOTIFY changed)
  Q_PROPERTY(oblanto::MenuListModel* programMenu READ programMenu NOTIFY changed)
  Q_PROPERTY(oblanto::ChannelMenuModel* channelMenu READ channelMenu NOTIFY changed)
  // The setting "menuSize" as a factor (0 or less counts as 1), read at each rebuild.
  Q_PROPERTY(double menuSize READ menuSize NOTIFY changed)

 public:
  explicit MenuOverlayModel(PlayControl& control, QObject* parent = nullptr);

  // The menu button's tap.
  Q_INVOKABLE void menuButtonPressed();

  bool enabled() const;
  QString levelKind() const { return kind_; }
  MenuListModel* programMenu() const { return program_; }
  ChannelMenuModel* channelMenu() const { return channel_; }
  double menuSize() const { return menuSize_; }

 signals:
  void changed();

 private:
  void rebuild();
  void programRefreshed();

  QPointer<PlayControl> control_;
  const PlayNode* shown_ = nullptr;  // the level shown, compared only, never followed
  QString kind_;
  MenuListModel* program_ = nullptr;
  ChannelMenuModel* channel_ = nullptr;
  double menuSize_ = 1;
};

}  // namespace oblanto
