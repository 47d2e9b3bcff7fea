/*
 * Gives QML the scroll drag rules and keeps one gesture's state between the calls: change()
 * updates it with each translation and end() closes it. The grid's step works without that state,
 * from the pressed and current points alone.
 */
#include "menu/views/scroll_gesture.h"

#include "base/logging/log.h"

namespace oblanto {

bool ScrollGesture::isDrag(double tx, double ty) const { return startsScrollDrag(tx, ty); }

QPointF ScrollGesture::change(double tx, double ty) {
  // A name not listed here selects no log; the deltas are computed all the same.
  const ScrollLog log = logAs_ == "overview"         ? ScrollLog::channelOverview
                        : logAs_ == "channelMenu"    ? ScrollLog::channelMenu
                        : logAs_ == "menuBar"        ? ScrollLog::menuBar
                        : logAs_ == "listView"       ? ScrollLog::listView
                        : logAs_ == "thumbnailStrip" ? ScrollLog::thumbnailStrip
                                                     : ScrollLog::none;
  const ScrollDelta d = scrollGesture(state_, tx, ty, log);
  return {d.x, d.y};
}

void ScrollGesture::end() { endScrollGesture(state_); }

bool ScrollGesture::gridStep(double pressX, double pressY, double x, double y) {
  if (!gridDragScrolls(pressX, pressY, x, y)) return false;
  LOG_DEBUG("Sending mouse scrolled...");
  return true;
}

void ScrollGesture::setLogAs(const QString& v) {
  // Setting the same name again emits nothing.
  if (v == logAs_) return;
  logAs_ = v;
  emit logAsChanged();
}

}  // namespace oblanto
