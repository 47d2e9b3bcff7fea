/*
 * Turns touches on a component into stops, moves and hand-overs to a peer screen, and runs the
 * container role, in which a component shows a model it was given. A drag writes positions through
 * dragTo; endDrag then looks for a screen region, sends the media there, and lets
 * resetDragPosition bring the component back by way of a fade and a timer. showFlingo and
 * clearFlingoData share flingoTimer_, which stands first for the delayed appearance and then for
 * the expiry, so at most one of the two is pending.
 */
#include "components/component_hand_over.h"

#include <filesystem>

#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "components/component_services.h"
#include "components/component_view_model.h"
#include "core/main_thread.h"
#include "core/volume/volume_state.h"
#include "playback/play_control.h"

namespace oblanto {

ComponentHandOver::ComponentHandOver(ComponentViewModel& component) : QObject(nullptr), component_(component) {}

// Both timers' callbacks capture this, so a pending one would run on a destroyed object.
ComponentHandOver::~ComponentHandOver() {
  cancelTimer(flingoTimer_);
  cancelTimer(resetTimer_);
}

// The id is cleared after cancelling, so a set optional means that a timer is pending.
void ComponentHandOver::cancelTimer(std::optional<PlaybackTimers::Id>& timer) {
  if (timer) component_.control().timers().cancel(*timer);
  timer.reset();
}

// Until a close shape is reported, no tap closes the component.
bool ComponentHandOver::tapClosed(double x, double y) {
  const auto close = closeShape();
  if (!close || !close->contains(x, y)) return false;
  component_.stop();
  return true;
}

void ComponentHandOver::close() { component_.stop(); }

bool ComponentHandOver::hitTest(double x, double y) const {
  const auto close = closeShape();
  return (currentShape_ && currentShape_->contains(x, y)) || (close && close->contains(x, y));
}

// Works on a copy of the whole state, so that size, zoom and mirroring survive the move.
void ComponentHandOver::dragTo(double x, double y) {
  PositionState p = component_.positionState();
  p.x = x;
  p.y = y;
  component_.setPositionState(p);
}

std::optional<ScreenRegion> ComponentHandOver::flingoRegion() const {
  const PositionState& p = component_.positionState();
  // The qualified name reaches the free function; without it the call would find this member.
  return oblanto::flingoRegion({p.x, p.y, p.width, p.height, p.zoom});
}

void ComponentHandOver::sendFlingo(ScreenRegion region) {
  PlayControl& control = component_.control();
  const ContentType& element = component_.element();
  const PlayNode* program = control.current().observableProgram().program();
  const PlayNode* parent = program ? program->parent() : nullptr;
  // The media is sent under the id of the node two levels above the program; a missing level
  // leaves root null and takes the fallback below.
  const PlayNode* root = parent ? parent->parent() : nullptr;
  const std::string kind = element.data ? std::string(keywordOf(element.data->type)) : std::string();
  // Without element data the kind is empty and type stays unset, which keeps the later
  // element.data access behind a short circuit.
  const auto type = kind == "image" || kind == "video" || kind == "audio" || kind == "document"
                        ? mediaTypeFromString(kind)
                        : std::nullopt;
  // By reference when the media file is the content group's; else the component hands over what
  // it holds itself.
  if (root == nullptr || !type || !element.data->mediaFile()) {
    component_.sendFlingoContent(region);
    return;
  }
  LOG_INFO("{} flingo", caseName(region));
  auto& services = ComponentServices::of(control);
  if (!services.sendFlingo) return;
  // Only the extension goes: "clips/a.mp4" is sent as "clips/a".
  const std::string media = std::filesystem::path(*element.data->mediaFile()).replace_extension().string();
  services.sendFlingo(root->id(), media, *type, region);
}

void ComponentHandOver::resetDragPosition(bool reappear) {
  runOnMainSync([this, reappear] {
    if (resetTimer_) {
      // A newer reset replaces the running one; the component must not stay invisible.
      LOG_INFO("task was cancelled");
      cancelTimer(resetTimer_);
      // The opacity is already 0 while a reset runs, so without this the next line would save 0 as
      // the value to return to.
      component_.setOpacity(resetOpacity_, 0);
    }
    resetOpacity_ = component_.opacity();
    component_.setOpacity(0, 0.5);
    resetTimer_ = component_.control().timers().start(std::chrono::milliseconds(500), [this, reappear] {
      resetTimer_.reset();
      const ContentType& element = component_.element();
      // Starts from a fresh state, so zoom and mirroring fall back to their defaults too, not just
      // the dragged position.
      PositionState p;
      if (element.params) {
        const auto& c = element.params->position;
        p.x = c.x;
        p.y = c.y;
        p.width = c.width;
        p.height = c.height;
      }
      component_.setPositionState(p);
      component_.bringToFront();
      // Both the content and the caller must want the component back.
      const bool again = element.params && element.params->reappear && reappear;
      if (again) {
        component_.setOpacity(resetOpacity_, 0.5);
      } else {
        component_.stop();
        // Restored although the component stops; otherwise a later play() would show it at opacity
        // 0.
        component_.setOpacity(resetOpacity_, 0);
      }
    });
  });
}

bool ComponentHandOver::endDrag() {
  const auto region = flingoRegion();
  if (!region) return false;
  // With no address set for the bottom peer, nothing is sent and the component stops, even if its
  // content asks to reappear.
  if (*region == ScreenRegion::Bottom && settings::flingoIPBottom.get().empty()) {
    resetDragPosition(false);
  } else {
    sendFlingo(*region);
    resetDragPosition(true);
  }
  return true;
}

ComponentViewModel* ComponentHandOver::parentComponent() const { return parentComponent_.data(); }

void ComponentHandOver::showFlingo(std::shared_ptr<ComponentViewModel> model) {
  if (!model) return;
  runOnMainSync([this, &model] {
    cancelTimer(flingoTimer_);
    model->handOver().parentComponent_ = &component_;
    // The callback holds its own shared pointer, which keeps the model alive through the 300 ms
    // wait.
    flingoTimer_ = component_.control().timers().start(std::chrono::milliseconds(300), [this, model] {
      flingoTimer_.reset();
      PlayControl& control = component_.control();
      auto& services = ComponentServices::of(control);
      if (services.playSound) services.playSound(control.volumeState().volumeLevel(), 0);
      flingoViewModel_ = model;
      flingoFadeDuration_ = 1.0;
      emit flingoViewModelChanged();
      // A video gets no expiry here; other kinds are cleared after the set time, so 2.5 seconds
      // become 2500 ms.
      if (model->kind() != "video") {
        const double seconds = settings::flingoContainerDuration.get();
        flingoTimer_ = control.timers().start(std::chrono::milliseconds(static_cast<long long>(seconds * 1000)),
                                              [this] {
                                                flingoTimer_.reset();
                                                clearFlingoData();
                                              });
      }
    });
  });
}

void ComponentHandOver::receiveFlingoData(const FlingoData& record) {
  runOnMainSync([this, &record] { component_.content_->setFlingoData(record); });
}

void ComponentHandOver::clearFlingoData() {
  runOnMainSync([this] {
    // A hand-over still on its way in is dropped as well, so that it cannot appear after a stop.
    cancelTimer(flingoTimer_);
    component_.content_->setFlingoData(std::nullopt);
    if (!flingoViewModel_) return;
    auto old = std::move(flingoViewModel_);
    flingoViewModel_.reset();
    // Must stay shorter than the 250 ms for which the old model is kept below.
    flingoFadeDuration_ = 0.2;
    emit flingoViewModelChanged();
    // The container's view draws the old model while it fades out; it goes once the fade is over.
    component_.control().timers().start(std::chrono::milliseconds(250), [old] {});
  });
}

void ComponentHandOver::setCurrentShape(double x, double y, double width, double height) {
  currentShape_ = ScreenRect{x, y, width, height};
}

void ComponentHandOver::setCloseShape(double x, double y, double width, double height) {
  closeFrame_.report(this, QRectF(x, y, width, height));
}

}  // namespace oblanto
