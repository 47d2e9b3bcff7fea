/*
 * Keeps one set of shared services per player as a child object of its main controller, and finds
 * models by content id among slide components first and handed-over layers second.
 */
#include "components/component_services.h"

#include "components/component_view_model.h"
#include "platform/launcher/process_app_launcher.h"
#include "platform/printing/page_printer.h"
#include "playback/play_control.h"

namespace oblanto {

ComponentServices::ComponentServices(PlayControl& control)
    : QObject(&control),
      pagePrinter(std::make_shared<CupsPagePrinter>()),
      appLauncher(std::make_shared<ProcessAppLauncher>()),
      flingos_(new FlingoViewModel(control.timers(), this)),
      selectedFlingoScreen_(new SelectedFlingoScreen(this)) {}

ComponentServices& ComponentServices::of(PlayControl& control) {
  PlayControl& player = control.mainControl() != nullptr ? *control.mainControl() : control;
  if (auto* s = player.findChild<ComponentServices*>(QString(), Qt::FindDirectChildrenOnly)) return *s;
  // Not a leak: the constructor makes the player the parent, which deletes the object and lets the
  // next findChild return it.
  return *new ComponentServices(player);
}

ComponentViewModel* ComponentServices::findComponent(const std::string& contentId) {
  // The cast holds because the constructor accepts only a PlayControl as parent.
  auto& control = *static_cast<PlayControl*>(parent());
  if (auto* m = dynamic_cast<ComponentViewModel*>(control.findComponentModel(contentId))) return m;
  for (const auto& m : flingos_->flingos())
    if (m->id() == contentId) return m.get();
  return nullptr;
}

}  // namespace oblanto
