/*
 * Gathers one reading of the player and its machine in a single call on the main thread, so a
 * refresh waits for that thread only once. The lambda fills a local reading and moves it out when
 * complete; if the gate refuses the call, the caller gets none. With the controller gone, the
 * reading still carries the screens, the devices and the position.
 */
#include "app/player_monitoring_view.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

#include "app/push_device_token.h"
#include "playback/main_play_control.h"
#include "playback/slide_view_model.h"
#include "platform/devices/capture_devices.h"

namespace oblanto {
namespace {

std::vector<CaptureDevice> converted(const std::vector<CaptureDeviceInfo>& devices) {
  std::vector<CaptureDevice> out;
  for (const auto& d : devices) out.push_back({d.description, d.id});
  return out;
}

// Must run on the main thread. Without a program, a parent or a slide the matching fields keep
// their defaults, while the three modes are filled in either case.
PlayingState playingOf(MainPlayControl& control) {
  PlayingState s;
  CurrentState& current = control.current();
  if (const PlayNode* program = current.observableProgram().program()) {
    s.program = program->name();
    if (const PlayNode* parent = program->parent()) s.channel = parent->name();
  }
  if (const SlideViewModel* model = current.observableMainSlide().model())
    if (const PlayNode* slide = model->slide()) {
      s.slide = slide->name();
      s.slideId = slide->id();
    }
  s.playingMode = std::string(toString(current.state().playerState));
  s.schedulerMode = std::string(toString(current.state().schedulerState));
  s.syncMode = std::string(toString(current.syncState()));
  return s;
}

}  // namespace

PlayerMonitoringView::PlayerMonitoringView(std::shared_ptr<MainThreadGate> gate, MainPlayControl& control,
                                           PositionSource position)
    : gate_(std::move(gate)), control_(&control), position_(std::move(position)) {}

std::optional<PlayerReading> PlayerMonitoringView::read(bool withLocation) {
  std::optional<PlayerReading> reading;
  const bool ran = gate_->call([&] {
    PlayerReading r;
    if (control_) {
      r.playing = playingOf(*control_);
      r.infobarVisible = control_->frontStates().infobarVisible();
    } else {
      r.playing.schedulerMode = "inactive";
      r.playing.syncMode = "none";
    }
    // The union of the screens' frames, from the origin on.
    double left = 0, top = 0, right = 0, bottom = 0;
    // The bounds start at 0, so the origin is always included: a single screen at x 100 with width
    // 800 gives 900, and two screens spanning -1280 to 1920 give 3200.
    for (QScreen* screen : QGuiApplication::screens()) {
      const QRect g = screen->geometry();
      left = std::min(left, double(g.x()));
      top = std::min(top, double(g.y()));
      right = std::max(right, double(g.x() + g.width()));
      bottom = std::max(bottom, double(g.y() + g.height()));
    }
    r.screensWidth = right - left;
    r.screensHeight = bottom - top;
    r.microphones = converted(availableMicrophones());
    r.cameras = converted(availableCameras());
    // The source is optional, and it is asked only on request because asking can start the
    // location service.
    if (withLocation && position_) r.location = position_();
    reading = std::move(r);
  });
  if (!ran) return std::nullopt;
  return reading;
}

std::string PlayerMonitoringView::deviceToken() { return pushDeviceToken(); }

}  // namespace oblanto
