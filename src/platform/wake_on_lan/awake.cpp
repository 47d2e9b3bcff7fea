/*
 * Wakes a device over IPv4: the hardware address is parsed into a packet, the target is resolved,
 * and one UDP datagram goes out through a socket opened for that call alone. Address and target
 * are checked before the socket exists, so those failures have nothing to close; later ones close
 * it before they return.
 */
#include "platform/wake_on_lan/awake.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace oblanto {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A dotted address is taken as it is, without a lookup; anything else goes to the resolver, which
// can block, and the first result is used. The IPv4 hint is what makes the cast to sockaddr_in
// valid.
std::optional<in_addr> destination(const std::string& host) {
  in_addr address{};
  if (inet_pton(AF_INET, host.c_str(), &address) == 1) return address;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return std::nullopt;
  address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return address;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> Awake::magicPacket(const std::string& mac) {
  std::vector<std::uint8_t> address;
  std::size_t start = 0;
  while (true) {
    const auto end = mac.find(':', start);
    const std::string part = mac.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // A part that is not a byte in hexadecimal would wake nobody (or somebody else).
    if (part.empty() || part.size() > 2) return std::nullopt;
    int value = 0;
    for (char c : part) {
      const int digit = hexDigit(c);
      if (digit < 0) return std::nullopt;
      // Two digits at most keep the value within a byte: "fF" gives 15, then 15 * 16 + 15 = 255.
      value = value * 16 + digit;
    }
    address.push_back(static_cast<std::uint8_t>(value));
    if (end == std::string::npos) break;
    // After a trailing ":" this equals the text's length, where substr gives an empty part, so
    // "01:" is refused.
    start = end + 1;
  }
  if (address.size() != 6) return std::nullopt;
  std::vector<std::uint8_t> packet(6, 0xFF);
  for (int i = 0; i < 20; ++i) packet.insert(packet.end(), address.begin(), address.end());
  return packet;
}

std::optional<Awake::WakeError> Awake::sendMagicPacket(const Device& device) {
  const auto packet = magicPacket(device.MAC);
  if (!packet) return WakeError{WakeError::Kind::InvalidDevice, "not a hardware address: " + device.MAC};
  const auto to = destination(device.BroadcastAddr);
  if (!to) return WakeError{WakeError::Kind::InvalidDevice, "no IPv4 address for " + device.BroadcastAddr};

  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return WakeError{WakeError::Kind::SocketSetupFailed, std::strerror(errno)};
  const int on = 1;
  // Without this option Linux refuses a datagram to a broadcast address with EACCES.
  if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
    const int error = errno;
    close(fd);
    return WakeError{WakeError::Kind::SetSocketOptionsFailed, std::strerror(error)};
  }
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(device.Port);
  target.sin_addr = *to;
  const ssize_t sent =
      sendto(fd, packet->data(), packet->size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
  // Kept before close, which may overwrite errno; it means something only when sent is negative.
  const int error = errno;
  close(fd);
  if (sent != static_cast<ssize_t>(packet->size()))
    return WakeError{WakeError::Kind::SendMagicPacketFailed, sent < 0 ? std::strerror(error) : "the packet was cut"};
  return std::nullopt;
}

}  // namespace oblanto
