/*
 * Builds the reader's command frames as byte strings: reset and buzzer are fixed, while the range
 * frame computes its payload and checksum.
 */
#include "input/model/rfid_command_frames.h"

#include <cmath>

namespace oblanto {

// The length is given because the frame holds zero bytes, at which a plain C string would end.
std::string rfidResetFrame() { return std::string("\xBB\x00\xD0\x00\x00\xD0\x7E", 7); }

std::string rfidBuzzerFrame(bool on) {
  return on ? std::string("\xBB\x00\xCF\x00\x03\x19\x01\x01\xED\x7E", 10)
            : std::string("\xBB\x00\xCF\x00\x03\x19\x01\x00\xEC\x7E", 10);
}

std::optional<std::string> rfidRangeFrame(std::int64_t percent) {
  const double scaled = static_cast<double>(percent) / 100.0 * 1400.0 + 1200.0;
  // 2^63 and beyond (or below -2^63) have no 64-bit value to take the low bits of.
  constexpr double kLimit = 9223372036854775808.0;
  if (!std::isfinite(scaled) || scaled >= kLimit || scaled < -kLimit) return std::nullopt;
  // For 50 percent the scaled value is 1900, or 0x076C, giving high 07 and low 6C. The sum B6 + 02
  // + 07 + 6C is 0x12B, of which 2B is kept.
  const auto v = static_cast<std::int64_t>(scaled);
  const auto high = static_cast<unsigned char>((v >> 8) & 0xFF);
  const auto low = static_cast<unsigned char>(v & 0xFF);
  const auto sum = static_cast<unsigned char>((0x00 + 0xB6 + 0x00 + 0x02 + high + low) & 0xFF);
  std::string frame("\xBB\x00\xB6\x00\x02", 5);
  frame.push_back(static_cast<char>(high));
  frame.push_back(static_cast<char>(low));
  frame.push_back(static_cast<char>(sum));
  return frame;
}

}  // namespace oblanto
