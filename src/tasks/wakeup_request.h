#pragma once

#include <chrono>
#include <string>

#include "base/model/clock.h"

namespace oblanto {

class ManagementRequester;

// Tells the management server when this player has booked a wake of its own. Blocks the calling
// thread for the request, never longer than the time-out (a silent server must not keep the
// machine up); throws std::runtime_error with the Part's texts.
class WakeupRequest {
 public:
  static constexpr std::chrono::seconds kTimeout{15};
  static void requestWakeup(ManagementRequester& requester, const std::string& serverHost, TimePoint wakeAt,
                            bool rebootOnWakeup, std::chrono::seconds timeout = kTimeout);
};

}  // namespace oblanto
