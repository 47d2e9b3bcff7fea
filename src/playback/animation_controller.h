#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace oblanto {

// One transition of element changes: a view observes `refresh` and, at every flip, replaces what
// it shows with this controller's in- and out-transitions. `duration` (seconds) is the length of
// the change; `nextPosition` the stacking step of each new element over the previous one.
class AnimationController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the model that drives the transitions.")
  Q_PROPERTY(bool refresh READ refresh NOTIFY refreshChanged)
  // The last flip asked for the transition; false: the change shows at once.
  Q_PROPERTY(bool animated READ animated NOTIFY refreshChanged)
  Q_PROPERTY(double duration READ duration WRITE setDuration NOTIFY timingChanged)
  Q_PROPERTY(double nextPosition READ nextPosition WRITE setNextPosition NOTIFY timingChanged)

 public:
  explicit AnimationController(double duration = 0, QObject* parent = nullptr);

  bool refresh() const { return refresh_; }
  void toggleRefresh(bool animated = true);
  bool animated() const { return animated_; }
  double duration() const { return duration_; }
  void setDuration(double seconds);
  double nextPosition() const { return nextPosition_; }
  void setNextPosition(double step);

 signals:
  void refreshChanged();
  void timingChanged();

 private:
  bool refresh_ = false;
  bool animated_ = true;
  double duration_ = 0;
  double nextPosition_ = 0;
};

// The three transitions of a component that steps through elements: the automatic one and the
// two of a swipe.
class BaseMainAnimationController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the model that drives the transitions.")
  Q_PROPERTY(oblanto::AnimationController* normal READ normal CONSTANT)
  Q_PROPERTY(oblanto::AnimationController* swipeLeft READ swipeLeft CONSTANT)
  Q_PROPERTY(oblanto::AnimationController* swipeRight READ swipeRight CONSTANT)

 public:
  explicit BaseMainAnimationController(QObject* parent = nullptr);

  AnimationController* normal() { return &normal_; }
  AnimationController* swipeLeft() { return &swipeLeft_; }
  AnimationController* swipeRight() { return &swipeRight_; }

 private:
  AnimationController normal_{0};
  AnimationController swipeLeft_{0.7};
  AnimationController swipeRight_{0.7};
};

}  // namespace oblanto
