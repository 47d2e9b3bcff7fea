#pragma once

#include <cstdint>
#include <string>

#include "input/model/action_data.h"
#include "playlist/model/content/event_listeners.h"

namespace oblanto {

// What a TCP or UDP send action sends, and to whom.
struct NetworkSend {
  std::string host;
  std::uint16_t port = 0;
  ActionBytes bytes;
};

// From the method's "host", "port" (0-65535) and "data"; throws EventHandlingError missingParams
// (no parameters, or "host", "data", "port" absent, tested in that order), wrongParam for the port
// or encodingError for the data.
NetworkSend readNetworkSend(const EventAction& action);

}  // namespace oblanto
