#pragma once

// The binary command frames the RFID reader takes: BB 00, a command code, a two-byte big-endian
// payload length, the payload and a checksum of the bytes after BB.

#include <cstdint>
#include <string>

namespace oblanto {

std::string rfidResetFrame();
std::string rfidBuzzerFrame(bool on);
// The read range in percent, held to 0..100 (the reader's scale ends there; larger values would
// wrap into a short range).
std::string rfidRangeFrame(std::int64_t percent);

}  // namespace oblanto
