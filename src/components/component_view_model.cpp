/*
 * Holds the live state of one component, such as visibility, pause, opacity and position, and
 * changes it on orders from the slide, remote commands, touches and timers. Most orders run inside
 * runOnMainSync and end in small setters that store a value and emit its signal. A button template
 * can also show or stop the component whenever its data changes. When the content ends by itself,
 * scheduleFinish hides the component and finishIfActive may move the playlist on. View state,
 * stacking and finishing need the slide that setSlideModel gives; without one they do nothing.
 */
#include "components/component_view_model.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "components/component_services.h"
#include "components/model/templated_text.h"
#include "components/volume_view_model.h"
#include "core/main_thread.h"
#include "core/volume/volume_state.h"
#include "playback/model/effects_item.h"
#include "playback/model/template_data.h"
#include "playback/play_control.h"
#include "playback/slide_view_model.h"

namespace oblanto {

ComponentViewModel::ComponentViewModel(std::shared_ptr<ContentType> content, ContentRef ref,
                                       PlayControl& control, QObject* parent)
    : QObject(parent),
      content_(std::move(content)),
      ref_(std::move(ref)),
      control_(control),
      handOver_(std::make_unique<ComponentHandOver>(*this)) {
  // The point from which scheduleFinish measures the minimum playing time.
  startDate_ = control_.timers().now();
  if (content_->params) {
    const auto& p = *content_->params;
    position_.x = p.position.x;
    position_.y = p.position.y;
    position_.width = p.position.width;
    position_.height = p.position.height;
    // The z of the stored position is not copied: the slide stacks by list order.
    if (p.time.durationtype == "absolute") duration_ = p.time.duration;
  }
  if (content_->data && content_->data->startpaused.value_or(false)) paused_ = pausedAtStart_ = true;
  // With several alphablending effects, the last one decides.
  for (const auto& e : content_->effects()) {
    if (e.type() == "alphablending") opacity_ = alphablendingOpacity(e.value);
  }
  // The content's own timing decides when the slide shows it; until then it is hidden.
  visible_ = false;
}

ComponentViewModel::~ComponentViewModel() { cancelTimer(finishTimer_); }

void ComponentViewModel::cancelTimer(std::optional<PlaybackTimers::Id>& timer) {
  if (timer) control_.timers().cancel(*timer);
  timer.reset();
}

// A duration from the content's absolute timing wins. Otherwise the component lasts for the rest
// of the slide: a slide of 20 seconds and a delay of 5 give 15. A slide without a finite duration
// leaves it unset.
void ComponentViewModel::setSlideModel(SlideViewModel* slide) {
  slide_ = slide;
  if (!duration_ && slide != nullptr && std::isfinite(slide->duration())) {
    const double delay = content_->params ? content_->params->time.delay : 0.0;
    duration_ = slide->duration() - delay;
  }
  updateButtonState();
}

// The first entry with the tag wins. Values stored for other variables stay in place, so tags read
// one after another add up until resetRFIDData.
bool ComponentViewModel::selectRFIDEntry(const std::string& tag) {
  for (const RFIDEntry& entry : content_->rfidList().rfids) {
    if (entry.rfid() != tag) continue;
    content_->editRFIDList().mustacheData[entry.variableName()] = entry.data();
    updateButtonState();  // renders the templates with the new value
    return true;
  }
  return false;
}

void ComponentViewModel::resetRFIDData() {
  if (!content_->rfidList().mustacheData.empty()) content_->editRFIDList().resetMustacheData();
}

nlohmann::json ComponentViewModel::mustacheData() const {
  nlohmann::json data = control_.mustacheData();
  // The merges below need an object to start from, whatever the player returns.
  if (!data.is_object()) data = nlohmann::json::object();
  // The order is player, slide, then RFID values, from the widest scope to the component's own.
  deepMerge(data, slide_ ? slide_->mustacheData() : nlohmann::json::object());
  nlohmann::json rfid = nlohmann::json::object();
  for (const auto& [key, value] : content_->rfidList().mustacheData) rfid[key] = value;
  deepMerge(data, rfid);
  return data;
}

std::optional<bool> ComponentViewModel::buttonMatches() const {
  const std::string& link = content_->button().linktag;
  // No link means no condition, which differs from a condition that fails: callers then leave
  // visibility alone or allow showing.
  if (link.empty()) return std::nullopt;
  // A bare name is wrapped, so "door" becomes "{{door}}"; a link that already holds a template is
  // used as it is.
  const std::string text = link.find("{{") != std::string::npos ? link : "{{" + link + "}}";
  const nlohmann::json data = mustacheData();
  std::string value;
  if (auto rendered = renderTemplate(text, data)) {
    // If rendering fails, the link is tried as a plain top-level key. When that finds no string
    // either, value stays empty and matches only an empty state.
    value = *rendered;
  } else if (auto it = data.find(link); it != data.end() && it->is_string()) {
    value = it->get<std::string>();
  }
  return value == content_->button().state;
}

bool ComponentViewModel::buttonAllowsShowing() const { return buttonMatches().value_or(true); }

void ComponentViewModel::updateButtonState() {
  const auto matches = buttonMatches();
  if (!matches) return;
  // Acts only when visibility disagrees with the match, so repeated updates do not restart or stop
  // the component again.
  if (*matches) {
    if (!visible_) play();
  } else if (visible_) {
    stop();
  }
}

void ComponentViewModel::play() {
  runOnMainSync([this] {
    const auto& in = content_->transition().in;
    setVisible(true, in.duration.value_or(0));
    setPaused(false);
  });
}

void ComponentViewModel::resume() {
  runOnMainSync([this] {
    if (ViewState* state = viewState()) state->resumeTimers();
    setPaused(false);
    // Every resume of the master's component goes to the group: a component that starts paused
    // there waits paused on the slaves too, until the master resumes it.
    sendToSyncGroup(SyncTaskAction::resumeComponent);
  });
}

void ComponentViewModel::pause(bool external) {
  // A paused component keeps its place on screen: its delay and its end wait with it.
  runOnMainSync([this, external] {
    if (ViewState* state = viewState()) state->pauseTimers();
    setPaused(true);
    // Paused from outside (a remote, the local API): the group pauses it too.
    if (external) sendToSyncGroup(SyncTaskAction::pauseComponent);
  });
}

// Only a master sends, and only for a component with a sync id, so slaves that carry out a task do
// not echo it to the group. Returns whether a task went out.
bool ComponentViewModel::sendToSyncGroup(SyncTaskAction action) {
  SyncController* sync = control_.syncController();
  if (sync == nullptr || !sync->isMaster() || ref_.syncId.empty()) return false;
  SyncTask task;
  task.action = action;
  task.syncid = ref_.syncId;
  sync->sendSyncTask(task);
  return true;
}

void ComponentViewModel::stop() {
  const auto& out = content_->transition().out;
  double seconds = out.duration.value_or(0);
  // No animation overrides a set duration: 1.5 seconds with noAnimation still stops at once.
  if (out.type && *out.type == animationType::noAnimation) seconds = 0;
  stop(seconds);
}

void ComponentViewModel::stop(double seconds) {
  runOnMainSync([this, seconds] {
    LOG_INFO("Stopping Component: {}", ref_.name);
    handOver_->clearFlingoData();
    if (ViewState* state = viewState()) state->stopTimers();
    // A finish left pending could otherwise hide the component again later and skip the slide
    // after this stop.
    cancelTimer(finishTimer_);
    setPaused(true);
    // A negative duration counts as no fade.
    setVisible(false, std::max(0.0, seconds));
    // Kept last: the layers hold handed-over models through smart pointers, and nothing after this
    // touches a member.
    ComponentServices::of(control_).flingos().remove(this);
  });
}

// Clears just the loop flag; the hand-over record itself stays.
void ComponentViewModel::endFlingoLoop() {
  if (content_->flingoData()) content_->editFlingoData()->infinite = false;
}

void ComponentViewModel::clearError() {
  if (!error_) return;
  error_ = false;
  emit errorChanged();
}

void ComponentViewModel::reportError() {
  runOnMainSync([this] {
    // The signal goes out once until clearError, but the view state and the fallback below are
    // handled on every report.
    if (!error_) {
      error_ = true;
      emit errorChanged();
    }
    if (ViewState* state = viewState()) state->setError(true);
    if (settings::onWebsiteError.get() == "fallback" &&
        control_.current().state().playerState != PLAYER_STATE::WEBCONTENT_IN_HOMEPAGE) {
      control_.playFallback();
    }
  });
}

ViewState* ComponentViewModel::viewState() const {
  if (!slide_) return nullptr;
  const auto models = slide_->componentModels();
  // The view state is found by index, so the slide must keep its models and view states in the
  // same order. Callers have to expect null, as a model outside the slide's list has none.
  for (std::size_t i = 0; i < models.size(); ++i)
    if (models[i] == this) return slide_->viewState(i);
  return nullptr;
}

// Takes the component off screen without a fade. Unlike stop(), it neither pauses it nor clears
// handed-over content nor leaves the layers.
void ComponentViewModel::hide() {
  setVisible(false, 0);
  if (ViewState* state = viewState()) state->setHidden(true);
}

void ComponentViewModel::finishIfActive() {
  SlideViewModel* s = slide();
  if (s == nullptr || s->slide() == nullptr) return;
  CurrentState& current = control_.current();
  auto active = [&current](const SlideViewModel* m) {
    return current.observableMainSlide().model() == m || current.observableForegroundSlide().model() == m ||
           current.observableBackgroundSlide().model() == m;
  };
  if (!active(s)) return;
  // Moved to its own turn: the step replaces the slide that holds this model.
  QPointer<SlideViewModel> guard(s);
  // The posted step uses this copy instead of capturing this, since the model may be gone by the
  // time it runs.
  PlayControl* control = &control_;
  control->timers().post([guard, control, active] {
    // Checked again because the slide may have been deleted or replaced between posting and
    // running.
    if (!guard || guard->slide() == nullptr || !active(guard)) return;
    control->current().setTrigger(TriggerKind::SKIP_ON_COMPONENT_END);
    control->playNextSlide(guard->slide(), PlaylistLevel::slide, false, false);
  });
}

void ComponentViewModel::scheduleFinish(bool waitMinimum, bool continuous) {
  double delay = 0;
  if (waitMinimum) {
    const double on = std::chrono::duration<double>(control_.timers().now() - startDate_).count();
    // The wait is what is left of the minimum: with a minimum of 10 seconds and 4 already played
    // it would be 6, and 0 once the minimum has passed.
    delay = std::max(0.0, kMinimumPlaySeconds - on);
  }
  runOnMainSync([this, delay, continuous] {
    // A newer call replaces the pending finish, so the slide is not advanced twice.
    cancelTimer(finishTimer_);
    finishTimer_ = control_.timers().start(std::chrono::milliseconds(std::llround(delay * 1000)), [this, continuous] {
      finishTimer_.reset();
      hide();
      // A continuous component only disappears; the slide plays on.
      if (!continuous) finishIfActive();
    });
  });
}

void ComponentViewModel::setZ(double z) {
  if (position_.z == z) return;
  position_.z = z;
  emit positionChanged();
}

// Replaces the whole state, z and mirroring included, and emits even when nothing changed, unlike
// setZ. Callers that change one value start from a copy of the current state.
void ComponentViewModel::setPositionState(const PositionState& p) {
  position_ = p;
  emit positionChanged();
}

void ComponentViewModel::bringToFront() {
  if (!slide_) return;
  std::vector<ComponentViewModel*> models;
  for (PlaybackComponent* c : slide_->componentModels())
    if (auto* m = dynamic_cast<ComponentViewModel*>(c)) models.push_back(m);
  if (models.empty()) return;
  double highest = 0;
  // Taken before any z is lowered, as it becomes this component's new place.
  for (auto* m : models) highest = std::max(highest, m->z());
  const double own = z();
  // Models above this one move down to close its gap: with z values 1, 2 and 3, raising the first
  // gives 3, 1 and 2.
  for (auto* m : models)
    if (m != this && m->z() > own) m->setZ(m->z() - 1);
  // If no model has a z above 0, the number of models serves as the top: 4 for four models.
  setZ(highest == 0 ? static_cast<double>(models.size()) : highest);
}

// Remote control

void ComponentViewModel::handle(const ComponentCommand& command) {
  using Kind = ComponentCommand::Kind;
  switch (command.kind) {
    case Kind::play:
      // A remote play continues a paused component and does not change its visibility, as play()
      // would.
      resume();
      break;
    case Kind::pause:
      pause(true);
      break;
    case Kind::stop:
      // The remote stop works through the hand-over layers and does not call stop() directly.
      runOnMainSync([this] { ComponentServices::of(control_).flingos().removeFromAllLayers(*this); });
      break;
    case Kind::forward:
      forward(command.seconds());
      break;
    case Kind::backward:
      backward(command.seconds());
      break;
    case Kind::setvolume:
      // Kinds that are not a VolumeViewModel as well ignore the command, as does a command without
      // a value.
      if (auto* sounding = dynamic_cast<VolumeViewModel*>(this); sounding && command.value)
        sounding->setVolume(static_cast<float>(*command.value), 0);
      break;
    case Kind::position:
      if (command.dictionary) setPosition(*command.dictionary);
      break;
    case Kind::mirror:
      if (command.dictionary) runOnMainSync([this, &command] { applyMirror(*command.dictionary); });
      break;
    case Kind::unknown:
      break;
  }
}

void ComponentViewModel::forward(double) {}

void ComponentViewModel::backward(double) {}

void ComponentViewModel::skip(double) {}

void ComponentViewModel::setPosition(const nlohmann::json& values) {
  runOnMainSync([this, &values] {
    std::vector<ComponentViewModel*> layers;
    // Lines do not count in the stacking of the layers.
    for (const auto& m : ComponentServices::of(control_).flingos().flingos())
      if (m->kind() != "line") layers.push_back(m.get());
    const double own = z();
    for (auto* m : layers)
      if (m->z() > own) m->setZ(m->z() - 1);
    // Layers are numbered from 0: with three of them at 0, 1 and 2, moving the lowest gives it 2
    // and the others 0 and 1.
    setZ(static_cast<double>(layers.size()) - 1);
    // Copied after setZ; an earlier copy would bring the old z back when it is stored.
    PositionState p = position_;
    auto number = [&values](const char* key, double& into) {
      // A key that is missing or not a number leaves its value unchanged, so a command may send
      // just some of the four.
      if (auto it = values.find(key); it != values.end() && it->is_number())
        into = static_cast<float>(it->get<double>());
    };
    number("x", p.x);
    number("y", p.y);
    number("w", p.width);
    number("h", p.height);
    setPositionState(p);
  });
}

// Here x and y are the mirror values, not a position. The caller brings this onto the main thread.
void ComponentViewModel::applyMirror(const nlohmann::json& values) {
  PositionState p = position_;
  if (auto it = values.find("x"); it != values.end() && it->is_number()) p.mirrorX = it->get<double>();
  if (auto it = values.find("y"); it != values.end() && it->is_number()) p.mirrorY = it->get<double>();
  setPositionState(p);
}

// Touch

void ComponentViewModel::handleTap(double x, double y) {
  // The close shape goes first and uses up the tap, so that closing does not also run the touch
  // actions.
  if (handOver_->tapClosed(x, y)) return;
  if (content_->eventlisteners() && content_->eventlisteners()->touch) {
    auto& services = ComponentServices::of(control_);
    if (services.runTouchActions) services.runTouchActions(*content_->eventlisteners()->touch, control_);
  }
}

bool ComponentViewModel::hitTest(double x, double y) const { return handOver_->hitTest(x, y); }

void ComponentViewModel::touchDown(double, double) {}

void ComponentViewModel::touchMoved(double, double) {}

void ComponentViewModel::touchUp(double, double) {}

void ComponentViewModel::tapped() { control_.startTouchTimeoutTimer(); }

void ComponentViewModel::setAlphablending(float value) {
  runOnMainSync([this, value] { setOpacity(value, 0); });
}

void ComponentViewModel::setOpacity(double value, double duration) {
  // The duration counts as well: the same opacity with another duration still emits. The target is
  // stored at once, so during a fade opacity_ already holds the end value.
  if (opacity_ == value && opacityDuration_ == duration) return;
  opacity_ = value;
  opacityDuration_ = duration;
  emit opacityChanged();
}

void ComponentViewModel::setPaused(bool v) {
  if (paused_ == v) return;
  paused_ = v;
  emit pausedChanged();
}

void ComponentViewModel::setVisible(bool v, double fade) {
  // As with the opacity, visible_ turns false when a fade-out begins, not when it ends.
  if (visible_ == v && fadeDuration_ == fade) return;
  visible_ = v;
  fadeDuration_ = fade;
  emit visibleChanged();
}

}  // namespace oblanto
