/*
 * Polls the descriptor without waiting, then takes its pending error, and words the first fault it
 * finds, a pending error ahead of a shutdown.
 */
#include "platform/network/socket_receive_fault.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace oblanto {

std::optional<std::string> socketReceiveFault(int descriptor) {
  if (descriptor < 0) return "no socket";
  pollfd p{descriptor, POLLIN | POLLRDHUP, 0};
  if (poll(&p, 1, 0) < 0) return std::string(std::strerror(errno));
  if ((p.revents & POLLNVAL) != 0) return "the socket's descriptor was closed";
  int error = 0;
  socklen_t length = sizeof error;
  // Reading SO_ERROR also clears it, so a second call no longer reports the same error.
  if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return std::string(std::strerror(errno));
  if (error != 0) return std::string(std::strerror(error));
  if ((p.revents & (POLLRDHUP | POLLHUP)) != 0) return "the socket was shut down for receiving";
  return std::nullopt;
}

}  // namespace oblanto
