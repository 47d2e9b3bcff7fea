#pragma once

#include <string>

namespace oblanto {

class PlatformIdentity;

// The player's serial number: its login towards the server and the name of its per-player files.
// The managed configuration's "MDMSerial" when it is a text, else the machine's own serial
// (firmware, then the machine id). Placeholder texts and texts unsafe in a file name or URL count
// as no serial; with none at all the answer is empty. Every call stores the answer in
// `playerSerial` when it differs from the value there. Callable from any thread.
std::string getSerialNumber();
std::string getSerialNumber(const PlatformIdentity& platform);

}  // namespace oblanto
