#pragma once

// The player's heartbeat with everything it needs, built once at start-up: the player key in the
// key folder, the request sender, the monitoring section, the task handler and the content
// clean-up. Services that do not exist yet are stand-ins (heartbeat_stand_ins.h).

#include <memory>
#include <mutex>
#include <thread>

namespace oblanto::heartbeat {

class HBThread;

class HeartbeatService {
 public:
  HeartbeatService();
  ~HeartbeatService();  // stops the loop
  HeartbeatService(const HeartbeatService&) = delete;
  HeartbeatService& operator=(const HeartbeatService&) = delete;

  // Builds the parts (the first start makes the player key, which takes a while) and runs the
  // loop, both on a thread of the heartbeat's own; returns at once.
  void start();
  void stop();
  // None until the parts are built.
  HBThread* thread();

 private:
  struct Parts;
  std::mutex mutex_;
  bool stopped_ = false;
  std::unique_ptr<Parts> parts_;
  std::thread runner_;
};

}  // namespace oblanto::heartbeat
