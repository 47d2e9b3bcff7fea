/*
 * Answers the front view's questions from state and rules kept elsewhere. It passes on the menu
 * state's changes, turns the computed visible area into a rect for QML, and names the outcome of a
 * settings panel drag. The menu state is held by reference and must outlive this object.
 */
#include "menu/views/player_front_view_model.h"

#include <QRectF>

#include <utility>

#include "base/settings/settings.h"
#include "menu/model/front_view_layout.h"
#include "playback/play_control.h"

namespace oblanto {

PlayerFrontViewModel::PlayerFrontViewModel(PlayControl& control, InfobarSources sources, QObject* parent)
    : QObject(parent),
      menuState_(control.menuState()),
      infobar_(std::make_unique<InfobarViewModel>(control, std::move(sources))) {
  connect(&menuState_, &MenuState::changed, this, &PlayerFrontViewModel::menuOpenChanged);
}

PlayerFrontViewModel::~PlayerFrontViewModel() = default;

bool PlayerFrontViewModel::menuOpen() const { return menuState_.open(); }

QVariant PlayerFrontViewModel::visibleArea(double w, double h, bool fullscreen, double windowWidth, double windowHeight,
                                           double rotation, double scale, double originX, double originY) const {
  VisibleAreaInputs in;
  in.fullscreen = fullscreen;
  // Both sides must be positive; otherwise the window fields stay as VisibleAreaInputs sets them.
  if (windowWidth > 0 && windowHeight > 0) {
    in.windowWidth = windowWidth;
    in.windowHeight = windowHeight;
  }
  in.rotation = rotation;
  in.scale = scale;
  in.originX = originX;
  in.originY = originY;
  const auto area = oblanto::visibleArea(w, h, in);
  if (!area) return {};
  // The area comes as centre and size, the rect wants its corner: centre 500 and width 400 give a
  // left edge of 300.
  return QRectF(area->centerX - area->width / 2, area->centerY - area->height / 2, area->width, area->height);
}

QString PlayerFrontViewModel::settingsPanelDragEnded(double dy) const {
  // The setting is read at the end of each drag, so a change counts from the next one.
  switch (settingsPanelDrag(dy, settings::enableFlingoSelection.get())) {
    case SettingsPanelDrag::show: return QStringLiteral("show");
    case SettingsPanelDrag::hide: return QStringLiteral("hide");
    case SettingsPanelDrag::none: break;
  }
  return {};
}

}  // namespace oblanto
