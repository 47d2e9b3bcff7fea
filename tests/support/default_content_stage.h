#pragma once

#include <QImage>
#include <QSize>
#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "base/model/clock.h"
#include "core/volume/volume_state.h"
#include "factory/default_component_factory.h"
#include "playback/main_play_control.h"
#include "playback/playback_timers.h"

class QQuickView;

namespace oblanto::testing {

// The shipped default content (or the content folder `content`) played by the player's own
// program view in a window, the slide timers on a manual clock that starts at `start` (local time
// in Berlin). With `stepped` animations, animation time moves one frame per step(); otherwise it
// runs in real time.
class DefaultContentStage {
 public:
  DefaultContentStage(QSize size, TimePoint start, bool stepped, std::filesystem::path content = {});
  ~DefaultContentStage();

  bool ok() const;
  QQuickView& view() { return *view_; }
  MainPlayControl& control() { return *control_; }
  ManualPlaybackTimers& timers() { return timers_; }
  // The id of the slide on the main layer; "-" without one.
  std::string mainSlide() const;

  // Moves on to the next change of the main slide: the slide clock runs from timer to timer
  // while the slide has a time (the animations brought to rest after each); a slide without end
  // waits in real time, at most `limit`, for its content to end it. False when no change came.
  bool nextChange(std::chrono::milliseconds limit);
  // When the change nextChange() last found began: the start of the step of the slide clock, or
  // of the wait in real time, that made it.
  std::chrono::steady_clock::time_point changeBegan() const { return changeBegan_; }
  // Whether the slide the last change showed was built ahead of it (its layer's prepared model),
  // rather than made at the change.
  bool changeWasPrepared() const { return changeWasPrepared_; }
  // One frame: a stepped animation moves on 16 ms; the window is drawn and grabbed.
  QImage step();
  // The window as drawn now.
  QImage grab();
  // Lets the views run in real time.
  void run(std::chrono::milliseconds span);

 private:
  QTemporaryDir home_;
  QByteArray oldHome_;
  ManualPlaybackTimers timers_;
  VolumeState volume_;
  DefaultComponentFactory factory_;
  std::unique_ptr<MainPlayControl> control_;
  std::unique_ptr<QQuickView> view_;
  bool stepped_;
  std::chrono::steady_clock::time_point changeBegan_;
  const SlideViewModel* lastPrepared_ = nullptr;
  bool changeWasPrepared_ = false;
};

// The share of the image's sample points (every 8th pixel each way) that are near black: no
// channel above 10.
double blackShare(const QImage& image);

}  // namespace oblanto::testing
