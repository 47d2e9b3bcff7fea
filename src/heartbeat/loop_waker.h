#pragma once

#include "heartbeat/loop_sleeper.h"
#include "tasks/hb_task_handler.h"

namespace oblanto {

// The task handler's "send a heartbeat now": wakes the heartbeat loop, never sends itself.
class LoopWaker final : public TaskHandlerHost {
 public:
  explicit LoopWaker(LoopSleeper& sleeper) : sleeper_(sleeper) {}
  void requestHeartbeatNow() override { sleeper_.wake(); }

 private:
  LoopSleeper& sleeper_;
};

}  // namespace oblanto
