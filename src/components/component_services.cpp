#include "components/component_services.h"

#include "components/component_view_model.h"
#include "playback/play_control.h"
#include "tasks/volume_state.h"

namespace oblanto {

ComponentServices::ComponentServices(PlayControl& control)
    : QObject(&control), flingos_(new FlingoViewModel(control.timers(), this)) {}

ComponentServices& ComponentServices::of(PlayControl& control) {
  if (auto* s = control.findChild<ComponentServices*>(QString(), Qt::FindDirectChildrenOnly)) return *s;
  return *new ComponentServices(control);
}

ComponentViewModel* ComponentServices::findComponent(const std::string& contentId) {
  auto& control = *static_cast<PlayControl*>(parent());
  if (auto* m = dynamic_cast<ComponentViewModel*>(control.findComponentModel(contentId))) return m;
  for (const auto& m : flingos_->flingos())
    if (m->id() == contentId) return m.get();
  return nullptr;
}

VolumeState& ComponentServices::volumeState() {
  if (!volumeState_) volumeState_ = new VolumeState(this);
  return *volumeState_;
}

void ComponentServices::setVolumeState(VolumeState* state) { volumeState_ = state; }

}  // namespace oblanto
