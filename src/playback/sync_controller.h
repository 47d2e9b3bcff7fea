#pragma once

#include <string>

namespace oblanto {

// A message that playback asks the master to send, prepared ahead by a slide or a component.
enum class SyncTaskAction {
  replaceComposition,
  masterLeave,
  pauseComposition,
  resumeComposition,
  playComponent,
  stopComponent,
  pauseComponent,
  resumeComponent,
  componentTimecode  // a video's position (timecode) and rate (playbackrate) at timestamp
};
struct SyncTask {
  SyncTaskAction action = SyncTaskAction::replaceComposition;
  std::string syncid;
  std::string fromID;
  bool mainLoop = false;
  double timestamp = 0;  // seconds since 1970: when the action is meant for
  double timecode = 0;   // seconds the receiver waits before it applies it
  double duration = 0;
  double playbackrate = 0;
  // The message's uuid, fixed when the task is made: the world-sync document lists a task on
  // every upload until it is due, and a slave knows it again by this.
  std::string uuid;
};

// What playback asks of the sync controller (master or slave); the sync subsystem implements it.
class SyncController {
 public:
  virtual ~SyncController() = default;
  virtual bool isMaster() const = 0;
  virtual void stop() = 0;
  virtual void restart() = 0;
  // Master only: tells the slaves that playback stops.
  virtual void sendMasterLeave() {}
  // Master only: a manual play or step, to be followed `delay` seconds from now.
  virtual void sendManualSyncPacket(const std::string& /*syncId*/, double /*delay*/) {}
  // Master only: a message prepared by a slide or a component.
  virtual void sendSyncTask(const SyncTask& /*task*/) {}
  // Slave only: stop following the master and play the own programme.
  virtual void leaveMaster() {}
  // Slave only: no longer leave sync mode when the master falls silent.
  virtual void stayWithoutMaster() {}
  // Slave only: read the world-sync document now (the identifier changed).
  virtual void refreshWorldSync() {}
};

}  // namespace oblanto
