#pragma once

// What the TUIO client keeps of a TUIO 1.1 source: the live cursors of "/tuio/2Dcur", the
// pending objects of "/tuio/2Dobj" and the frame clock of all three profiles; every message
// goes through take(), and the listeners hear of each cursor at once. Main thread only.
//
// A source that never sends "alive" (or sends garbage) must not grow the lists or the log: it
// keeps at most kMaxCursors cursors and kMaxFrameObjects pending objects, the oldest let go
// first; positions and speeds that are no finite numbers are refused; each error text is
// written at most once a minute.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "base/logging/repeated_lines.h"
#include "input/model/osc_message.h"
#include "input/model/tuio_container.h"
#include "input/model/tuio_listener.h"

namespace oblanto {

class TuioClientModel {
 public:
  static constexpr std::size_t kMaxCursors = 64;
  static constexpr std::size_t kMaxFrameObjects = 64;

  explicit TuioClientModel(const Clock& clock = SystemClock::shared()) : errors_(std::chrono::seconds(60), clock) {}
  // The session clock starts, the frame clock is at zero.
  void startSession();
  void take(const OscMessage& message);

  void addTuioListener(TuioListener& listener) { listenerList.push_back(&listener); }
  void removeTuioListener(TuioListener& listener);

  std::map<std::int64_t, std::shared_ptr<TuioCursor>> cursorList;
  std::map<std::int64_t, std::shared_ptr<TuioObject>> objectList;
  std::vector<std::int64_t> aliveObjectList;
  std::vector<std::int64_t> newObjectList;
  std::vector<std::int64_t> newCursorList;
  std::vector<std::shared_ptr<TuioObject>> frameObjects;
  std::vector<std::shared_ptr<TuioCursor>> frameCursors;
  std::vector<TuioBlob> frameBlobs;
  std::int64_t currentFrame = 0;
  std::optional<TuioTime> currentTime;
  std::vector<TuioListener*> listenerList;

 private:
  void cursorMessage(const std::string& command, const std::vector<OscArgument>& args);
  void objectMessage(const std::string& command, const std::vector<OscArgument>& args);
  void blobMessage(const std::string& command, const std::vector<OscArgument>& args);
  // True unless the frame is late.
  bool frameClock(std::int64_t frame);
  void addCursor(std::int64_t id, float x, float y);
  void addFrameObject(std::shared_ptr<TuioObject> object);
  void error(std::string_view text);

  std::vector<std::int64_t> cursorOrder_;  // the ids of cursorList, oldest first
  RepeatedLines errors_;
};

}  // namespace oblanto
