#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "components/component_view_model.h"
#include "input/model/draggable_logic.h"

namespace oblanto {

// Touch handling of a draggable component, fed by the view's drag, pinch and tap handlers: the
// drag moves it (with momentum when flicked), the pinch zooms and the twist turns it, a tap brings
// it to the front (and pauses or resumes it when it has controls), a double tap straightens it,
// makes it fill the screen or puts it back. While a gesture runs the touch timeout does not fire.
class DraggableController : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Draggable)
  Q_PROPERTY(oblanto::ComponentViewModel* component READ component WRITE setComponent NOTIFY componentChanged)
  // Whether the content lets touch move it ("draggable").
  Q_PROPERTY(bool enabled READ enabled NOTIFY componentChanged)
  // The running drag's translation, by which the view is shifted.
  Q_PROPERTY(double offsetX READ offsetX NOTIFY offsetChanged)
  Q_PROPERTY(double offsetY READ offsetY NOTIFY offsetChanged)
  // Set while the component glides on with a flick's momentum.
  Q_PROPERTY(bool throwing READ throwing NOTIFY throwingChanged)

 public:
  // The predicted end of a drag: where its velocity carries it in this time.
  static constexpr double kPredictionSeconds = 0.25;
  static constexpr int kThrowMilliseconds = 500;

  explicit DraggableController(QObject* parent = nullptr);

  ComponentViewModel* component() const { return component_; }
  void setComponent(ComponentViewModel* component);
  bool enabled() const;
  double offsetX() const { return offsetX_; }
  double offsetY() const { return offsetY_; }
  bool throwing() const { return throwing_; }

  // Points of the view; velocities in points per second; time in seconds.
  Q_INVOKABLE void dragChanged(double x, double y, double translationX, double translationY, double velocityX,
                               double velocityY, double time);
  // `areaWidth` and `areaHeight`: the size of the area the component is placed in.
  Q_INVOKABLE void dragEnded(double x, double y, double translationX, double translationY, double velocityX,
                             double velocityY, double time, double areaWidth, double areaHeight);
  // `scale` since the pinch began; `degrees` of twist since it began.
  Q_INVOKABLE void pinchChanged(double scale, double degrees);
  Q_INVOKABLE void pinchEnded(double scale, double degrees);
  Q_INVOKABLE void tapped();
  Q_INVOKABLE void doubleTapped();

  DraggableLogic& logic() { return logic_; }

 signals:
  void componentChanged();
  void offsetChanged();
  void throwingChanged();

 private:
  DragPlacement placement() const;
  void apply(const DragPlacement& placement);
  void stopTouchTimeout();
  // The touch timeout starts again and the moved component is checked for a hand-over.
  void gestureFinished();
  void setOffset(double x, double y);

  QPointer<ComponentViewModel> component_;
  DraggableLogic logic_;
  double offsetX_ = 0;
  double offsetY_ = 0;
  bool throwing_ = false;
  // The pinch and the twist act only once they passed their smallest change.
  bool scaling_ = false;
  bool twisting_ = false;
};

}  // namespace oblanto
