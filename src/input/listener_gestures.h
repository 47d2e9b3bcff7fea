#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

#include "components/component_view_model.h"
#include "playback/slide_view_model.h"
#include "playlist/model/content/event_listeners.h"

namespace oblanto {

class PlayControl;

// The listener gesture set of a slide or component view: which of its gestures the element's
// listeners need (an element without listeners takes no input) and the items the recognised
// gestures run. `shown` runs the start listener when it turns true and the stop listener when it
// turns false (or the view goes while shown).
class ListenerGestures : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(oblanto::ComponentViewModel* component READ component WRITE setComponent NOTIFY listenersChanged)
  Q_PROPERTY(oblanto::SlideViewModel* slide READ slide WRITE setSlide NOTIFY listenersChanged)
  Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
  Q_PROPERTY(bool touch READ hasTouch NOTIFY listenersChanged)
  Q_PROPERTY(bool doubleTouch READ hasDoubleTouch NOTIFY listenersChanged)
  Q_PROPERTY(bool longPress READ hasLongPress NOTIFY listenersChanged)
  Q_PROPERTY(bool swipe READ hasSwipe NOTIFY listenersChanged)

 public:
  static constexpr double kLongPressSeconds = 0.5;
  static constexpr double kSwipeMinimumDistance = 50;

  explicit ListenerGestures(QObject* parent = nullptr);
  ~ListenerGestures() override;

  ComponentViewModel* component() const { return component_; }
  void setComponent(ComponentViewModel* component);
  SlideViewModel* slide() const { return slide_; }
  void setSlide(SlideViewModel* slide);
  bool shown() const { return shown_; }
  void setShown(bool shown);

  bool hasTouch() const { return listeners_ && listeners_->touch; }
  bool hasDoubleTouch() const { return listeners_ && listeners_->doubleTouch; }
  bool hasLongPress() const { return listeners_ && listeners_->longPress; }
  bool hasSwipe() const { return listeners_ && listeners_->swipe.has_value(); }

  Q_INVOKABLE void touched();
  Q_INVOKABLE void doubleTouched();
  Q_INVOKABLE void longPressed();
  // A finished drag of at least the minimum distance, in the view's coordinates.
  Q_INVOKABLE void swipeEnded(double startX, double startY, double endX, double endY);

 signals:
  void listenersChanged();
  void shownChanged();

 private:
  void adopt(const std::optional<EventListeners>& listeners, PlayControl* control);
  void run(const std::shared_ptr<EventListenerItem>& item);

  QPointer<ComponentViewModel> component_;
  QPointer<SlideViewModel> slide_;
  QPointer<PlayControl> control_;
  std::optional<EventListeners> listeners_;  // the element's items, kept for the view's life
  bool shown_ = false;
};

}  // namespace oblanto
