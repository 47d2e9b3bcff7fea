/*
 * Measures one stay of a component on screen: an appearance call stores the start, and
 * disappeared() takes it back and hands a play to the recorder if the component qualifies. The
 * start being set is what marks the view as on screen, so it guards against repeated calls in both
 * directions.
 */
#include "components/component_appearance.h"

#include "components/component_view_model.h"
#include "playback/play_control.h"
#include "playback/slide_play_recorder.h"

namespace oblanto {

ComponentAppearance::ComponentAppearance(QObject* parent) : QObject(parent) {}

// A view destroyed while on screen leaves it.
ComponentAppearance::~ComponentAppearance() { disappeared(); }

ComponentViewModel* ComponentAppearance::component() const { return model_.data(); }

void ComponentAppearance::setComponent(ComponentViewModel* model) {
  if (model == model_) return;
  // Must run before the model is swapped, so that the play goes to the component that was showing.
  disappeared();
  model_ = model;
  emit componentChanged();
}

ComponentViewModel* ComponentAppearance::host() const { return host_.data(); }

void ComponentAppearance::setHost(ComponentViewModel* host) {
  if (host == host_) return;
  host_ = host;
  emit hostChanged();
}

void ComponentAppearance::appeared() {
  if (start_ || !model_) return;
  start_ = model_->control().timers().now();
}

void ComponentAppearance::appearedAtStartDate() {
  if (start_ || !model_) return;
  start_ = model_->startDate();
}

void ComponentAppearance::disappeared() {
  if (!start_) return;
  const TimePoint start = *start_;
  // Cleared before the checks below, so a stay that reports nothing is over too and the destructor
  // cannot report it again.
  start_.reset();
  if (!model_) return;
  const auto& params = model_->element().params;
  if (!params || !params->customerref || params->customerref->empty()) return;
  const std::string& kind = model_->kind();
  if (kind == "dynamic" || kind == "vast" || kind == "admanager") return;
  PlayControl& control = model_->control();
  SlidePlayRecorder* recorder = control.playRecorder();
  if (recorder == nullptr) return;
  ComponentPlay play;
  play.id = model_->id();
  play.name = model_->name();
  play.referenceId = *params->customerref;
  play.startTime = start;
  play.plannedDuration = model_->duration();
  // The component's own slide wins; the host's is asked only when there is none, and the recorder
  // gets a null slide when neither has one.
  const SlideViewModel* slide = model_->slide() ? model_->slide() : host_ ? host_->slide() : nullptr;
  recorder->componentPlayed(control.current().state(), slide != nullptr ? slide->slide() : nullptr, play);
}

}  // namespace oblanto
