#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

#include "core/model/clock.h"
#include "playback/playback_component.h"
#include "playback/playback_timers.h"
#include "playback/slide_view_model.h"
#include "playlist/model/content_type.h"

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
class ComponentViewModel : public QObject, public PlaybackComponent {
  Q_OBJECT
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
  Q_PROPERTY(double opacity READ opacity NOTIFY opacityChanged)
  Q_PROPERTY(bool error READ hasError NOTIFY errorChanged)

 public:
  ComponentViewModel(std::shared_ptr<playlist::ContentType> content, ContentRef ref, PlayControl& control,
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
  bool hasError() const override { return error_; }
  void clearError() override;
  void setZ(double z) override;
  void setSlideModel(SlideViewModel* slide) override;

  // Hides the component with a fade of `seconds`.
  virtual void stop(double seconds);
  void reportError();
  // Raises this component above the others of its slide.
  void bringToFront();

  const playlist::ContentType& element() const { return *content_; }
  PlayControl& control() const { return control_; }
  SlideViewModel* slide() const { return slide_.data(); }
  const PositionState& positionState() const { return position_; }
  void setPositionState(const PositionState& p);
  TimePoint startDate() const { return startDate_; }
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
  double z() const { return position_.z; }
  double width() const { return position_.width; }
  double height() const { return position_.height; }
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

 private:
  std::shared_ptr<playlist::ContentType> content_;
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
};

}  // namespace oblanto
