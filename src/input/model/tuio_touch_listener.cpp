/*
 * Turns TUIO cursors into pointer events for the player's window and into touches on its
 * components. The first cursor starts pointer mode when there is a main window; a second one ends
 * it. In pointer mode the trackers still follow the cursor, but components get no touchDown,
 * touchMoved or touchUp. pressedAt_ holds the last point of a button that is down, so that it can
 * be released later. The add, update and remove operations take the same lock.
 */
#include "input/model/tuio_touch_listener.h"

#include <algorithm>
#include <string>

#include "base/logging/log.h"
#include "base/number_text.h"

namespace oblanto {
namespace {

// "x/y", each with two decimals, padded in front with blanks to `width`.
std::string numbers(std::size_t width, double a, double b) {
  // A longer number is not cut: width 5 turns 3.5 into " 3.50" and 120 into "120.00".
  auto padded = [width](double value) {
    std::string text = formatFixed(value, 2);
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
  };
  return padded(a) + "/" + padded(b);
}

// The cursor the client hands over is the client's own, kept while it is listed; the trackers
// hold it without owning it.
std::shared_ptr<TuioCursor> borrowed(TuioCursor& c) {
  return std::shared_ptr<TuioCursor>(&c, [](TuioCursor*) {});
}

}  // namespace

TUIOTouchListener::TUIOTouchListener(TouchControl& control, TouchTasks& tasks, PointerInjector& pointer,
                                     TouchGeometry geometry, std::function<TouchCalibration()> calibration)
    : context_(control, tasks, geometry, std::move(calibration)), pointer_(pointer) {}

// The cursors still listed and the pointer are used here, so both must outlive the listener. A
// button left down is released so that the window does not stay in a drag.
TUIOTouchListener::~TUIOTouchListener() {
  for (TuioCursor* c : cursors_) c->setObserver({});
  if (pressedAt_ && pointer_.hasMainWindow()) pointer_.post(PointerEventType::leftUp, *pressedAt_);
}

void TUIOTouchListener::endPointerMode() {
  // A second finger ends pointer mode; a button still down is let go where the first finger was.
  if (pressedAt_ && pointer_.hasMainWindow()) pointer_.post(PointerEventType::leftUp, *pressedAt_);
  pressedAt_.reset();
  nativeCursor_ = false;
}

void TUIOTouchListener::addTuioCursor(TuioCursor& tcur) {
  std::lock_guard lock(tuioSemaphore_);
  context_.control.startTouchTimeoutTimer();
  const ScreenPoint p = context_.screen(tcur);
  // Tested before tcur joins cursors_, so empty means that this is the first finger.
  if (cursors_.empty() && pointer_.hasMainWindow()) {
    nativeCursor_ = true;
    LOG_INFO_FOLDED("Clicking at: ({}), original position: ({})", numbers(5, p.x, p.y),
                    numbers(5, tcur.xpos(), tcur.ypos()));
    pointer_.post(PointerEventType::moved, p);
    if (!openHand(tcur)) {
      LOG_INFO("Cursor down...");
      pointer_.post(PointerEventType::leftDown, p);
      pressedAt_ = p;
    }
  } else if (!cursors_.empty()) {
    endPointerMode();
  }
  // A cursor with an open hand gets no tracker, yet it joins cursors_ below and so counts when the
  // next finger decides about pointer mode.
  if (!openHand(tcur)) {
    LOG_VERBOSE("mouse down");
    auto element = context_.control.componentAt(p);
    if (!element) {
      trackers_.push_back(std::make_unique<FreeCursor>(p, context_, borrowed(tcur)));
    } else {
      LOG_VERBOSE_FOLDED("found element: {}", element->description());
      // A further finger on a component joins the gesture already there instead of starting a
      // second one, and brings no new touchDown. Components are matched by identity, not by the
      // address of the target object.
      auto it = std::find_if(trackers_.begin(), trackers_.end(), [&](const auto& t) {
        auto* g = dynamic_cast<TUIOGesture*>(t.get());
        return g != nullptr && g->element()->identity() == element->identity();
      });
      if (it != trackers_.end()) {
        (*it)->addCursor(borrowed(tcur));
      } else {
        trackers_.push_back(std::make_unique<TUIOGesture>(element, borrowed(tcur), context_, p));
        if (!nativeCursor_) element->touchDown(p);
      }
    }
  }
  cursors_.push_back(&tcur);
  // Observed only from here on, once the cursor is listed; the direct call below reports the
  // arrival itself.
  tcur.setObserver(cursorsChanged_);
  if (cursorsChanged_) cursorsChanged_();
}

void TUIOTouchListener::updateTuioCursor(TuioCursor& tcur) {
  std::lock_guard lock(tuioSemaphore_);
  context_.control.startTouchTimeoutTimer();
  LOG_VERBOSE("mouse moved");
  const ScreenPoint p = context_.screen(tcur);
  if (nativeCursor_ && pointer_.hasMainWindow()) {
    LOG_INFO_FOLDED("Update: Cursor is at: {}", numbers(6, p.x, p.y));
    const bool closed = !openHand(tcur);
    pointer_.post(closed ? PointerEventType::leftDragged : PointerEventType::moved, p);
    // Follows the drag, so a release by a second finger or the destructor happens at the last
    // place and not where the press began.
    if (closed && pressedAt_) pressedAt_ = p;
  }
  // The trackers are chosen before any of them is updated, so a change in one cannot affect which
  // others get this move.
  std::vector<TUIOTracker*> chosen;
  for (auto& t : trackers_)
    if (t->handles(tcur)) chosen.push_back(t.get());
  for (TUIOTracker* t : chosen) {
    auto* g = dynamic_cast<TUIOGesture*>(t);
    // Only the gesture's first finger moves the component's touch; the others reach the tracker
    // alone.
    if (g != nullptr && !g->cursors().empty() && g->cursors().front()->session_id == tcur.session_id && !nativeCursor_)
      g->element()->touchMoved(p);
    t->updateCursor(tcur);
  }
}

// Ends a cursor for both ways out: `lifted` is false when the client merely let go of it, and then
// the touch timeout is not restarted.
void TUIOTouchListener::remove(TuioCursor& tcur, bool lifted) {
  std::lock_guard lock(tuioSemaphore_);
  if (lifted) context_.control.startTouchTimeoutTimer();
  const ScreenPoint p = context_.screen(tcur);
  if (nativeCursor_ && !openHand(tcur) && pointer_.hasMainWindow()) {
    LOG_INFO_FOLDED("Removed Cursor is at: {}", numbers(6, p.x, p.y));
    LOG_DEBUG("Posting Mouse Up!");
    pointer_.post(PointerEventType::leftUp, p);
    pressedAt_.reset();
  }
  if (!openHand(tcur)) {
    LOG_VERBOSE("mouse up");
    std::vector<TUIOTracker*> chosen;
    for (auto& t : trackers_)
      if (t->handles(tcur)) chosen.push_back(t.get());
    for (TUIOTracker* t : chosen) {
      if (auto* g = dynamic_cast<TUIOGesture*>(t); g != nullptr && !nativeCursor_) g->element()->touchUp(p);
      // The tracker hears of a lift only for a real one outside pointer mode; in pointer mode the
      // window has already had the button release.
      t->removeCursor(tcur, lifted && !nativeCursor_);
    }
    // Trackers are erased only after the loop, because `chosen` points into them.
    trackers_.erase(std::remove_if(trackers_.begin(), trackers_.end(), [](const auto& t) { return !t->isActive(); }),
                    trackers_.end());
  }
  // The client may free the cursor once this returns, so its observer and its pointer in cursors_
  // both have to go now.
  for (TuioCursor* c : cursors_)
    if (c->session_id == tcur.session_id) c->setObserver({});
  cursors_.erase(
      std::remove_if(cursors_.begin(), cursors_.end(), [&](TuioCursor* c) { return c->session_id == tcur.session_id; }),
      cursors_.end());
  if (cursorsChanged_) cursorsChanged_();
}

}  // namespace oblanto
