#pragma once

// The binary command frames the RFID reader takes: BB 00, a command code, a two-byte big-endian
// payload length, the payload and a checksum of the bytes after BB.

#include <cstdint>
#include <optional>
#include <string>

namespace oblanto {

std::string rfidResetFrame();
std::string rfidBuzzerFrame(bool on);
// The read range in percent, sent as it is set (the reader takes the low 16 bits of its scale
// value); none for a range whose scale value lies beyond 64 bits.
std::optional<std::string> rfidRangeFrame(std::int64_t percent);

}  // namespace oblanto
