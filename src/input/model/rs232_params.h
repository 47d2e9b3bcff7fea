#pragma once

// What an RS232 send action asks for: the port path, the line speed and the data text, read from
// its parameters in order ("port", "baudrate", "data", and "interface" as "path:rate[,extra...]"),
// and the port it goes to.

#include <optional>
#include <string>
#include <vector>

#include "playlist/model/content/event_listeners.h"

namespace oblanto {

struct RS232Params {
  std::string portPath;
  std::string rateText;
  std::string dataText;
  std::vector<std::string> infoLines;  // what the reading noticed, one info line each
};

RS232Params readRS232Params(const std::vector<EventAction::Param>& params);

// The rate text as a decimal integer with an optional sign; 9600 when empty or not a number.
long rs232Rate(const std::string& rateText);

// The port used when the given path names none: the last listed port whose path, lower-cased,
// holds none of "bluetooth", "wlan" and "debug-console" and which is neither the RFID reader's
// nor the serial input's port. None when there is no such port.
std::optional<std::string> fallbackRS232Port(const std::vector<std::string>& listed,
                                             const std::optional<std::string>& rfidReaderPort,
                                             const std::optional<std::string>& serialInputPort);

}  // namespace oblanto
