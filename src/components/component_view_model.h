#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

#include "base/model/clock.h"
#include "components/component_hand_over.h"
#include "components/model/component_command.h"
#include "components/model/drag_region.h"
#include "platform/screen_rect.h"
#include "playback/playback_component.h"
#include "playback/playback_timers.h"
#include "playback/slide_view_model.h"
#include "playlist/model/content/content_type.h"

namespace oblanto {

class PlayControl;

// Placement of a component: x, y, width and height are fractions of the slide; z is the stacking
// order (larger in front).
struct PositionState {
  double x = 0, y = 0, z = 0, width = 0, height = 0;
  double mirrorX = 0, mirrorY = 0;
  double zoom = 1.0;
  double rotation = 0;
};

// The model that drives one content element on a slide. Views observe its properties; playback
// calls its life cycle through PlaybackComponent. Every property is written on the main thread.
// Subclasses name it with its namespace (`public oblanto::ComponentViewModel`): Qt 6.4's type
// registrar does not resolve a base class named without one, and QML would not see what they inherit.
class ComponentViewModel : public QObject, public PlaybackComponent {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Component models are made by the component factory.")
  Q_PROPERTY(QString componentId READ componentId CONSTANT)
  Q_PROPERTY(QString componentName READ componentName CONSTANT)
  Q_PROPERTY(QString componentKind READ componentKind CONSTANT)
  Q_PROPERTY(double x READ x NOTIFY positionChanged)
  Q_PROPERTY(double y READ y NOTIFY positionChanged)
  Q_PROPERTY(double z READ z NOTIFY positionChanged)
  Q_PROPERTY(double width READ width NOTIFY positionChanged)
  Q_PROPERTY(double height READ height NOTIFY positionChanged)
  Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)
  Q_PROPERTY(double fadeDuration READ fadeDuration NOTIFY visibleChanged)
  Q_PROPERTY(bool paused READ paused NOTIFY pausedChanged)
  Q_PROPERTY(double mirrorX READ mirrorX NOTIFY positionChanged)
  Q_PROPERTY(double mirrorY READ mirrorY NOTIFY positionChanged)
  Q_PROPERTY(double zoom READ zoom NOTIFY positionChanged)
  Q_PROPERTY(double rotation READ rotation NOTIFY positionChanged)
  Q_PROPERTY(double opacity READ opacity NOTIFY opacityChanged)
  // The length of the running opacity change, 0 when it is set at once.
  Q_PROPERTY(double opacityDuration READ opacityDuration NOTIFY opacityChanged)
  // Its touch, drag and hand-over.
  Q_PROPERTY(oblanto::ComponentHandOver* handOver READ handOverObject CONSTANT)
  Q_PROPERTY(bool error READ hasError NOTIFY errorChanged)

 public:
  ComponentViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                     QObject* parent = nullptr);
  ~ComponentViewModel() override;

  // PlaybackComponent
  const std::string& id() const override { return ref_.id; }
  const std::string& name() const override { return ref_.name; }
  const std::string& kind() const override { return ref_.kind; }
  const ContentRef& content() const override { return ref_; }
  void play() override;
  void stop() override;
  void pause(bool external) override;
  void resume() override;
  void updateButtonState() override;
  bool buttonAllowsShowing() const override;
  bool hasError() const override { return error_; }
  void clearError() override;
  void setZ(double z) override;
  bool hitTest(double x, double y) const override;
  void setSlideModel(SlideViewModel* slide) override;
  bool selectRFIDEntry(const std::string& tag) override;
  void resetRFIDData() override;

  // As sync master: sends the action for this component when it has a sync id; false when not.
  bool sendToSyncGroup(SyncTaskAction action);
  // Hides the component with a fade of `seconds`; its timing stops.
  virtual void stop(double seconds);
  void stopOver(double seconds) override { stop(seconds); }
  // Marks the component as failed; with the setting "onWebsiteError" at "fallback" the player's
  // fallback plays, unless the web content is the home page itself.
  void reportError();
  // The component's own content ended: when its slide is still shown, the slide moves on.
  virtual void finishIfActive();
  // Hides the component and, unless `continuous`, moves its slide on; with `waitMinimum` not
  // before the component has been on for kMinimumPlaySeconds.
  virtual void scheduleFinish(bool waitMinimum, bool continuous);
  static constexpr double kMinimumPlaySeconds = 10.0;
  // Raises this component above the others of its slide.
  Q_INVOKABLE void bringToFront();

  // Remote control. Any thread; the work hops to the main thread.
  void handle(const ComponentCommand& command);
  // Skips in the component's media; nothing for components without a timeline.
  virtual void forward(double seconds);
  virtual void backward(double seconds);
  // Moves to a position in seconds from the start; nothing for components without a timeline.
  virtual void skip(double to);
  // Moves a handed-over component ("x", "y", "w", "h") and raises it above the other Flingo layers.
  virtual void setPosition(const nlohmann::json& values);
  // Sets the horizontal ("x") and vertical ("y") mirror values.
  void applyMirror(const nlohmann::json& values);

  // Touch, in screen coordinates of the player view: what a kind does with it besides the close
  // button and the element's touch actions.
  Q_INVOKABLE virtual void handleTap(double x, double y);
  Q_INVOKABLE virtual void touchDown(double x, double y);
  Q_INVOKABLE virtual void touchMoved(double x, double y);
  Q_INVOKABLE virtual void touchUp(double x, double y);
  // A tap anywhere on the component, whatever else takes it: the viewer is still there.
  Q_INVOKABLE void tapped();
  // Sets the opacity at once (the caller animates).
  void setAlphablending(float value);
  // Content handed over by another player loops no more: it ends when its medium does.
  void endFlingoLoop();

  // The drag, the hand-over to a peer screen and the model handed over to this component.
  ComponentHandOver& handOver() const { return *handOver_; }
  // A hand-over of a component whose media is no file of the content group: what the component
  // holds itself (an image its bytes); nothing by default.
  virtual void sendFlingoContent(ScreenRegion region) { (void)region; }
  ComponentHandOver* handOverObject() const { return handOver_.get(); }

  const ContentType& element() const { return *content_; }
  PlayControl& control() const { return control_; }
  SlideViewModel* slide() const { return slide_.data(); }
  const PositionState& positionState() const { return position_; }
  void setPositionState(const PositionState& p);
  TimePoint startDate() const { return startDate_; }
  // Stamped again when a view that shows the model later puts it on screen (an ad's element).
  void setStartDate(TimePoint t) { startDate_ = t; }
  // How long the component is meant to play; none on an infinite slide.
  std::optional<double> duration() const { return duration_; }
  bool pausedAtStart() const { return pausedAtStart_; }

  // The control's template data, then the slide's, then the RFID list's variables.
  nlohmann::json mustacheData() const;

  QString componentId() const { return QString::fromStdString(ref_.id); }
  QString componentName() const { return QString::fromStdString(ref_.name); }
  QString componentKind() const { return QString::fromStdString(ref_.kind); }
  double x() const { return position_.x; }
  double y() const { return position_.y; }
  double z() const override { return position_.z; }
  double width() const { return position_.width; }
  double height() const { return position_.height; }
  double mirrorX() const { return position_.mirrorX; }
  double mirrorY() const { return position_.mirrorY; }
  double zoom() const { return position_.zoom; }
  double rotation() const { return position_.rotation; }
  double opacityDuration() const { return opacityDuration_; }
  bool isVisible() const { return visible_; }
  double fadeDuration() const { return fadeDuration_; }
  bool paused() const { return paused_; }
  double opacity() const { return opacity_; }

 signals:
  void positionChanged();
  void visibleChanged();
  void pausedChanged();
  void opacityChanged();
  void errorChanged();

 protected:
  void setPaused(bool v);
  void setVisible(bool v, double fade);
  // The timing of this component on its slide; none outside a slide.
  ViewState* viewState() const;
  // Hides the component at once, its view state too.
  void hide();

 private:
  friend class ComponentHandOver;

  // The button link's value equals its state; none without a link.
  std::optional<bool> buttonMatches() const;
  void setOpacity(double value, double duration);
  void cancelTimer(std::optional<PlaybackTimers::Id>& timer);

  std::shared_ptr<ContentType> content_;
  ContentRef ref_;
  PlayControl& control_;
  QPointer<SlideViewModel> slide_;
  PositionState position_;
  TimePoint startDate_;
  std::optional<double> duration_;
  bool visible_ = false;
  double fadeDuration_ = 0;
  bool paused_ = false;
  bool pausedAtStart_ = false;
  bool error_ = false;
  double opacity_ = 1.0;
  double opacityDuration_ = 0;
  std::optional<PlaybackTimers::Id> finishTimer_;
  std::unique_ptr<ComponentHandOver> handOver_;
};

}  // namespace oblanto
