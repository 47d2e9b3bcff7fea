#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "menu/views/infobar_view_model.h"

namespace oblanto {

class MenuState;
class PlayControl;

// What the player's front view, above the played content and the menu overlay, decides: whether
// a menu level is open (the hand-over remote then stays away), where the visible part of the
// content area lies, and what a drag on the hand-over settings panel does. It owns the info
// bar's model. Main thread.
class PlayerFrontViewModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The player makes its front view's model.")
  Q_PROPERTY(oblanto::InfobarViewModel* infobar READ infobar CONSTANT)
  Q_PROPERTY(bool menuOpen READ menuOpen NOTIFY menuOpenChanged)

 public:
  PlayerFrontViewModel(PlayControl& control, InfobarSources sources, QObject* parent = nullptr);
  ~PlayerFrontViewModel() override;

  InfobarViewModel* infobar() const { return infobar_.get(); }
  bool menuOpen() const;

  // The visible part of a content area of w × h points, as the front view's frame in the content
  // area's coordinates (a rect), or null when the front view fills the content area. The window
  // sides are its content bounds in points, 0 or less without a window.
  Q_INVOKABLE QVariant visibleArea(double w, double h, bool fullscreen, double windowWidth, double windowHeight,
                                   double rotation, double scale, double originX, double originY) const;
  // The end of a vertical drag of dy points on the settings panel, with "enableFlingoSelection"
  // as it stands: "show", "hide" or "".
  Q_INVOKABLE QString settingsPanelDragEnded(double dy) const;

 signals:
  void menuOpenChanged();

 private:
  MenuState& menuState_;
  std::unique_ptr<InfobarViewModel> infobar_;
};

}  // namespace oblanto
