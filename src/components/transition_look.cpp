/*
 * Translates one optional transition into values a view can bind to. The constructor asks the
 * shared transition rules for everything once, so the getters only read stored results.
 */
#include "components/transition_look.h"

#include <algorithm>

namespace oblanto {
namespace {

// Linear and a value outside the enumeration both reach the final return.
QEasingCurve::Type easingOf(TransitionCurve curve) {
  switch (curve) {
    case TransitionCurve::inQuad: return QEasingCurve::InQuad;
    case TransitionCurve::outQuad: return QEasingCurve::OutQuad;
    case TransitionCurve::inOutQuad: return QEasingCurve::InOutQuad;
    case TransitionCurve::outElastic: return QEasingCurve::OutElastic;
    case TransitionCurve::linear: break;
  }
  return QEasingCurve::Linear;
}

}  // namespace

// Accepts an absent transition. A missing or negative duration becomes 0, so -1 gives no time at
// all. Whether the view is leaving affects the edge only; motion, duration and easing come from
// the transition alone.
TransitionLook::TransitionLook(const std::optional<TransitionType>& t, bool leaving)
    : motion_(transitionMotion(t)),
      duration_(t ? std::max(0.0, static_cast<double>(t->duration.value_or(0))) : 0.0),
      easing_(easingOf(transitionCurve(t))),
      startsEnlarged_(oblanto::startsEnlarged(t)) {
  const TransitionEdge e = transitionEdge(t, leaving);
  edge_ = QPointF(e.x, e.y);
}

QString TransitionLook::motion() const {
  const std::string_view text = keywordOf(motion_);
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace oblanto
