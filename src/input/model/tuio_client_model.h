#pragma once

// What the TUIO client keeps of a TUIO 1.1 source: the live cursors of "/tuio/2Dcur", the
// pending objects of "/tuio/2Dobj" and the frame clock of all three profiles; every message
// goes through take(), and the listeners hear of each cursor at once. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "input/model/osc_message.h"
#include "input/model/tuio_container.h"
#include "input/model/tuio_listener.h"

namespace oblanto {

class TuioClientModel {
 public:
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
};

}  // namespace oblanto
