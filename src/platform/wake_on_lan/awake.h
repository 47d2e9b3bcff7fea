#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace oblanto {

// Sends one wake-on-LAN magic packet: six 0xFF bytes, then the hardware address twenty times
// (126 bytes), to a UDP port of a broadcast address or host.
class Awake {
 public:
  struct Device {
    std::string MAC;            // six hexadecimal byte values separated by ":"
    std::string BroadcastAddr;  // a dotted IPv4 address or a host name
    std::uint16_t Port = 9;
  };

  struct WakeError {
    enum class Kind { SocketSetupFailed, SetSocketOptionsFailed, SendMagicPacketFailed, InvalidDevice };
    Kind kind;
    std::string reason;
  };

  // None on success; failures are returned, never thrown.
  static std::optional<WakeError> sendMagicPacket(const Device& device);

  // The packet for a hardware address; none when a part is not one or two hexadecimal digits or
  // the address has not six parts.
  static std::optional<std::vector<std::uint8_t>> magicPacket(const std::string& mac);
};

}  // namespace oblanto
