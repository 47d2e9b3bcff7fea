/*
 * Turns TUIO messages into cursor events for the listeners and keeps the cursor and object state.
 * take() checks a message and passes it by address to the cursor, object or blob handler. For
 * cursors, "set" adds or changes one, "alive" names those still present so that the others end,
 * and "fseq" moves the frame clock. Listeners are called from inside take(), without waiting for
 * "fseq". cursorList and cursorOrder_ must hold the same ids, since the order decides which cursor
 * goes when the list is full.
 */
#include "input/model/tuio_client_model.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "base/logging/log.h"
#include "base/number_text.h"

namespace oblanto {
namespace {

// The frame number follows the command, so a message with fewer than two arguments has none.
std::optional<std::int64_t> frameNumber(const std::vector<OscArgument>& args) {
  if (args.size() < 2) return std::nullopt;
  return oscInteger(args[1]);
}

bool finite(std::initializer_list<float> values) {
  return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

}  // namespace

// Only the clocks restart; listed cursors and currentFrame carry over.
void TuioClientModel::startSession() {
  TuioTime::initSession();
  currentTime = TuioTime(0, 0);
}

// Takes out one registration, so a listener added twice is still called once; an unknown one is
// ignored.
void TuioClientModel::removeTuioListener(TuioListener& listener) {
  auto it = std::find(listenerList.begin(), listenerList.end(), &listener);
  if (it != listenerList.end()) listenerList.erase(it);
}

void TuioClientModel::error(std::string_view text) {
  // errors_ gives no line while the same text was written within the last minute.
  if (auto line = errors_.line(text)) LOG_ERROR("{}", *line);
}

void TuioClientModel::take(const OscMessage& message) {
  if (!message.arguments) {
    error("received OSC message without arguments");
    return;
  }
  const auto& args = *message.arguments;
  const std::string* command = args.empty() ? nullptr : oscText(args[0]);
  if (command == nullptr) {
    error("received OSC message without command");
    return;
  }
  // Arguments and command are checked first, so a malformed message is logged whatever its
  // address; a missing or unknown address is passed over silently.
  if (!message.address) return;
  if (*message.address == "/tuio/2Dobj") {
    objectMessage(*command, args);
  } else if (*message.address == "/tuio/2Dcur") {
    cursorMessage(*command, args);
  } else if (*message.address == "/tuio/2Dblb") {
    blobMessage(*command, args);
  }
}

void TuioClientModel::cursorMessage(const std::string& command, const std::vector<OscArgument>& args) {
  if (command == "set") {
    // Argument 0 is the command, 1 the id and 2 to 6 the floats, hence at least seven. The last of
    // them, i = 4, reads args[6].
    std::optional<std::int64_t> id = args.size() >= 7 ? oscInteger(args[1]) : std::nullopt;
    float v[5] = {};
    bool ok = id.has_value();
    for (int i = 0; ok && i < 5; ++i) {
      auto f = oscFloat(args[static_cast<std::size_t>(i) + 2]);
      ok = f.has_value();
      if (ok) v[i] = *f;
    }
    const auto [x, y, xs, ys, m] = v;
    // A point that is no number would become a click nowhere, a speed a glide without end.
    if (!ok || !finite({x, y, xs, ys})) {
      error("set command has invalid arguments");
      return;
    }
    auto it = cursorList.find(*id);
    if (it == cursorList.end()) {
      addCursor(*id, x, y);
      return;
    }
    auto cursor = it->second;
    // A source may repeat an unchanged "set"; listeners hear only of real changes.
    if (cursor->xpos() == x && cursor->ypos() == y && cursor->x_speed == xs && cursor->y_speed == ys &&
        cursor->motion_accel == m)
      return;
    cursor->update(x, y, xs, ys, m);
    // Set after update(), because the path point added there must carry the time of the previous
    // change.
    cursor->currentTime = TuioTime::getMediaTime();
    // The loop runs over a copy, as a callback may add or remove listeners and would otherwise
    // invalidate the iterator.
    for (TuioListener* l : std::vector<TuioListener*>(listenerList)) l->updateTuioCursor(*cursor);
  } else if (command == "alive") {
    newCursorList.clear();
    std::map<std::int64_t, std::shared_ptr<TuioCursor>> alive;
    for (std::size_t i = 1; i < args.size(); ++i) {
      auto id = oscInteger(args[i]);
      if (!id) continue;
      // Ids not yet listed are ignored, since a cursor needs a position and so begins with its
      // first "set".
      if (auto it = cursorList.find(*id); it != cursorList.end()) alive[*id] = it->second;
    }
    // With cursors 1, 2 and 3 listed, "alive 1 3" puts cursor 2 here, and an "alive" without ids
    // puts all of them here. The shared pointers keep the cursors valid for the callbacks after
    // the lists have let go of them.
    std::vector<std::shared_ptr<TuioCursor>> gone;
    for (auto& [id, cursor] : cursorList)
      if (!alive.count(id)) gone.push_back(cursor);
    // Both lists are brought up to date before any listener is called, so a callback sees the
    // cursor already gone.
    cursorList = std::move(alive);
    std::erase_if(cursorOrder_, [&](std::int64_t id) { return !cursorList.count(id); });
    for (auto& cursor : gone)
      for (TuioListener* l : std::vector<TuioListener*>(listenerList)) l->removeTuioCursor(*cursor);
  } else if (command == "fseq") {
    auto frame = frameNumber(args);
    if (!frame) {
      error("fseq command has invalid arguments");
      return;
    }
    frameClock(*frame);
    frameCursors.clear();
  }
}

void TuioClientModel::objectMessage(const std::string& command, const std::vector<OscArgument>& args) {
  if (command == "set") {
    // Id and symbol come before eight floats, so the last one is args[10] and eleven arguments are
    // needed.
    std::optional<std::int64_t> id = args.size() >= 11 ? oscInteger(args[1]) : std::nullopt;
    std::optional<std::int64_t> sym = args.size() >= 11 ? oscInteger(args[2]) : std::nullopt;
    float v[8] = {};
    bool ok = id && sym;
    for (int i = 0; ok && i < 8; ++i) {
      auto f = oscFloat(args[static_cast<std::size_t>(i) + 3]);
      ok = f.has_value();
      if (ok) v[i] = *f;
    }
    const auto [x, y, a, xs, ys, rs, m, r] = v;
    if (!ok || !finite({x, y, a, xs, ys})) {
      error("received OSC message without arguments");
      return;
    }
    LOG_DEBUG_FOLDED("set obj {} {} {} {} {} {}", *id, formatFixed(x, 6), formatFixed(y, 6), formatFixed(xs, 6),
                     formatFixed(ys, 6), formatFixed(m, 6));
    auto it = objectList.find(*id);
    if (it == objectList.end()) {
      addFrameObject(std::make_shared<TuioObject>(*id, *sym, x, y, a));
      return;
    }
    const TuioObject& known = *it->second;
    if (known.xpos() == x && known.ypos() == y && known.x_speed == xs && known.y_speed == ys &&
        known.rotation_speed == rs && known.motion_accel == m && known.rotation_accel == r)
      return;
    // A changed object is queued as a new one that keeps the known symbol, whatever symbol the
    // message carries.
    auto next = std::make_shared<TuioObject>(*id, known.symbol_id, x, y, a);
    next->update(x, y, xs, ys, m);
    addFrameObject(std::move(next));
  } else if (command == "alive") {
    newObjectList.clear();
    for (std::size_t i = 1; i < args.size(); ++i) {
      auto id = oscInteger(args[i]);
      if (!id) continue;
      newObjectList.push_back(*id);
      aliveObjectList.erase(std::remove(aliveObjectList.begin(), aliveObjectList.end(), *id), aliveObjectList.end());
    }
    for (std::int64_t id : aliveObjectList) {
      auto it = objectList.find(id);
      if (it == objectList.end()) continue;
      it->second->remove(currentTime.value_or(TuioTime()));
      addFrameObject(it->second);
    }
  } else if (command == "fseq") {
    auto frame = frameNumber(args);
    if (!frame) {
      error("no fseq for fseq command");
      return;
    }
    frameClock(*frame);
    frameObjects.clear();
  }
}

void TuioClientModel::blobMessage(const std::string& command, const std::vector<OscArgument>& args) {
  if (command != "fseq") return;
  auto frame = frameNumber(args);
  if (!frame) {
    error("fseq command has invalid arguments");
    return;
  }
  if (frameClock(*frame)) frameBlobs.clear();
}

void TuioClientModel::addCursor(std::int64_t id, float x, float y) {
  // The oldest cursor makes room for the new one. Listeners get dropTuioCursor, not
  // removeTuioCursor, because no finger was lifted. If the source still sends "set" for the
  // dropped id, it comes back as a new cursor.
  if (cursorList.size() >= kMaxCursors && !cursorOrder_.empty()) {
    const std::int64_t oldest = cursorOrder_.front();
    cursorOrder_.erase(cursorOrder_.begin());
    auto it = cursorList.find(oldest);
    if (it != cursorList.end()) {
      const std::shared_ptr<TuioCursor> dropped = it->second;
      cursorList.erase(it);
      for (TuioListener* l : std::vector<TuioListener*>(listenerList)) l->dropTuioCursor(*dropped);
    }
  }
  auto cursor = std::make_shared<TuioCursor>(id, x, y);
  // currentTime goes over to the media clock here, while startTime keeps the session time from the
  // constructor.
  cursor->currentTime = TuioTime::getMediaTime();
  cursorList[id] = cursor;
  cursorOrder_.push_back(id);
  for (TuioListener* l : std::vector<TuioListener*>(listenerList)) l->addTuioCursor(*cursor);
}

void TuioClientModel::addFrameObject(std::shared_ptr<TuioObject> object) {
  if (frameObjects.size() >= kMaxFrameObjects) frameObjects.erase(frameObjects.begin());
  frameObjects.push_back(std::move(object));
}

bool TuioClientModel::frameClock(std::int64_t f) {
  const TuioTime now = TuioTime::getSessionTime();
  // Frames of 0 or less carry no order: they never count as late and leave currentFrame alone.
  // They renew the clock only when it is unset or more than 100 ms old.
  if (f <= 0) {
    if (!currentTime || now.subtract(*currentTime).getTotalMilliseconds() > 100) currentTime = now;
    return true;
  }
  if (f > currentFrame) currentTime = now;
  // A frame up to 100 behind is late; one further behind is taken as a source that began counting
  // again. With currentFrame at 500, frame 450 is refused, while 300 is accepted and becomes the
  // current one.
  if (f < currentFrame && currentFrame - f <= 100) return false;
  currentFrame = f;
  return true;
}

}  // namespace oblanto
