#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "playback/model/transition_motion.h"

namespace oblanto {

// One in- or out-transition of a slide or component as its view animates it (the rules are in
// playback/model/transition_motion.h).
class TransitionLook {
  Q_GADGET
  QML_VALUE_TYPE(transitionLook)
  // "none", "opacity", "move", "zoom", "wipe", "flip" or "flingo".
  Q_PROPERTY(QString motion READ motion CONSTANT)
  // Seconds; 0 without a transition.
  Q_PROPERTY(double duration READ duration CONSTANT)
  Q_PROPERTY(QEasingCurve::Type easing READ easing CONSTANT)
  // The edge a moving view comes from (in) or leaves to (out), in frames: (±1, 0) or (0, ±1).
  Q_PROPERTY(QPointF edge READ edge CONSTANT)
  // A zoom in that shrinks from larger than the frame.
  Q_PROPERTY(bool startsEnlarged READ startsEnlarged CONSTANT)

 public:
  TransitionLook() = default;
  TransitionLook(const std::optional<TransitionType>& transition, bool leaving);

  QString motion() const;
  double duration() const { return duration_; }
  QEasingCurve::Type easing() const { return easing_; }
  QPointF edge() const { return edge_; }
  bool startsEnlarged() const { return startsEnlarged_; }

  friend bool operator==(const TransitionLook&, const TransitionLook&) = default;

 private:
  TransitionMotion motion_ = TransitionMotion::none;
  double duration_ = 0;
  QEasingCurve::Type easing_ = QEasingCurve::Linear;
  QPointF edge_{1, 0};
  bool startsEnlarged_ = false;
};

}  // namespace oblanto
