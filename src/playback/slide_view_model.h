#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <vector>

#include "playback/model/playback_state.h"
#include "playback/pausable_timer.h"
#include "playback/playback_component.h"
#include "playback/sync_controller.h"
#include "playback/view_state.h"

namespace oblanto {

class PlayControl;

// One shown slide: its component models, its duration and the timers that end it. The slide view
// calls shown() when the slide comes on screen and left() when it goes; those two start and stop
// the timers and raise the play event. A layer that drops a slide whose view has not said so yet
// calls left() itself.
class SlideViewModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("A layer makes the model of each slide it shows.")
  Q_PROPERTY(int componentCount READ componentCount NOTIFY componentModelsChanged)
  Q_PROPERTY(double duration READ duration CONSTANT)

 public:
  // `aheadOfUnknownChange`: made ahead of its change while the slide before it has no end, so that
  // the change may come at any moment, or never.
  SlideViewModel(const PlayNode* slide, Timeline timeline, PlayControl& control, QObject* parent = nullptr,
                 bool aheadOfUnknownChange = false);
  ~SlideViewModel() override;

  const PlayNode* slide() const { return slide_; }
  Timeline timeline() const { return timeline_; }
  PlayControl& control() const { return control_; }
  double duration() const { return duration_; }
  const std::optional<TimePoint>& startTime() const { return startTime_; }
  const std::optional<PlaybackState>& startState() const { return startState_; }
  const nlohmann::json& mustacheData() const { return mustacheData_; }

  int componentCount() const { return static_cast<int>(components_.size()); }
  std::vector<PlaybackComponent*> componentModels() const;
  ViewState* viewState(std::size_t index) const;
  // Appending a model shows it (the camera adds its photos this way).
  void appendComponentModel(std::unique_ptr<PlaybackComponent> model);
  // Takes a model off the slide and lets it go (the camera's oldest photo); unknown ones are ignored.
  void removeComponentModel(const PlaybackComponent* model);

  // The seam with the slide view. `transitionDuration` is the in-transition's length;
  // `changeDuration` how long the change that brings the slide on runs, which is longer where the
  // slide before leaves by a longer out-transition.
  void shown(double transitionDuration = 0, double changeDuration = 0);
  void left();
  bool isShown() const { return shown_ && !left_; }
  bool madeAheadOfUnknownChange() const { return aheadOfUnknownChange_; }

  void startDurationTimer(double seconds);
  const PausableTimer* durationTimer() const { return durationTimer_.get(); }
  // Fires when the layer should make the model of the slide that follows (see prepareDelay).
  const PausableTimer* prepareTimer() const { return prepareTimer_.get(); }
  // Seconds after coming on screen at which the next slide is prepared: `lead` before the slide
  // ends, but not while the change that brought it on runs (`changeDuration`), or where that
  // leaves no moment before the end, not while its own in-transition runs; none when no such
  // moment is left. A slide without end prepares once its change is over.
  static std::optional<double> prepareDelay(double span, double transitionDuration, double lead,
                                            double changeDuration = 0);
  // How long before its change the next slide is made.
  static constexpr double kPrepareLead = 3.0;
  void pauseSlide();
  void resumeSlide();
  // A sync slave holds the slide's end while the master's replacement of it is due, and lets it
  // go on when that replacement will not come (sync switched off meanwhile).
  void holdDurationTimer() {
    if (durationTimer_) durationTimer_->pause();
  }
  void releaseDurationTimer() {
    if (durationTimer_ && durationTimer_->isPaused()) durationTimer_->resume();
  }
  // A slave's pending replacement of this slide: the next one cancels it, and so does the slide's
  // own change.
  void hangSyncAction(PlaybackTimers::Id id);
  void refreshComponents();
  // As sync master: the message announcing what follows this main slide, and the timer that
  // sends it half a second before the change.
  const std::optional<SyncTask>& syncTask() const { return syncTask_; }
  const PausableTimer* syncTimer() const { return syncTimer_.get(); }
  static constexpr double kAnnounceLead = 0.5;
  // The layer replaces this slide: components stop, timers are invalidated.
  void stop();

 signals:
  void componentModelsChanged();
  void durationEnded();
  // shown() came: the slide is on screen.
  void cameOnScreen();

 private:
  // Every component of the slide failed (a missing film): the slide played nothing.
  bool nothingPlayed() const;
  SyncController* syncMaster() const;
  void armSyncTask(double secondsLeft);
  void sendSlideSyncTask(SyncTaskAction action);

  const PlayNode* slide_;
  Timeline timeline_;
  bool aheadOfUnknownChange_;
  PlayControl& control_;
  double duration_;
  std::optional<TimePoint> startTime_;
  std::optional<PlaybackState> startState_;
  nlohmann::json mustacheData_ = nlohmann::json::object();
  std::vector<std::unique_ptr<PlaybackComponent>> components_;
  std::vector<std::unique_ptr<ViewState>> viewStates_;
  std::unique_ptr<PausableTimer> durationTimer_;
  std::unique_ptr<PausableTimer> prepareTimer_;
  std::optional<SyncTask> syncTask_;
  std::unique_ptr<PausableTimer> syncTimer_;
  bool shown_ = false;
  bool left_ = false;
  bool stopped_ = false;
  std::optional<PlaybackTimers::Id> hungSyncAction_;
};

}  // namespace oblanto
