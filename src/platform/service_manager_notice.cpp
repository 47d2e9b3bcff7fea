/*
 * Holds the socket name between two steps: takeFromEnvironment() copies it and clears the
 * variable, and ready() later builds the address and sends one datagram through a socket opened
 * just for that. Failures end in a log line and are not passed to the caller.
 */
#include "platform/service_manager_notice.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "base/logging/log.h"

namespace oblanto {

ServiceManagerNotice ServiceManagerNotice::takeFromEnvironment() {
  ServiceManagerNotice notice;
  if (const char* socket = std::getenv("NOTIFY_SOCKET")) notice.socket_ = socket;
  ::unsetenv("NOTIFY_SOCKET");
  return notice;
}

void ServiceManagerNotice::ready() {
  // The flag is set before the attempt, so a failed send is not tried again.
  if (socket_.empty() || std::exchange(sent_, true)) return;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // An abstract name has no terminating zero; its "@" stands for the leading zero byte.
  const bool abstract = socket_.front() == '@';
  // A name as long as sun_path is refused too, which leaves room for a path's terminating zero.
  if ((socket_.front() != '/' && !abstract) || socket_.size() >= sizeof address.sun_path) {
    LOG_WARNING("the service manager's socket {} is no socket address; it is not told the player is up", socket_);
    return;
  }
  std::memcpy(address.sun_path, socket_.data(), socket_.size());
  if (abstract) address.sun_path[0] = '\0';
  // An abstract name is delimited by its length alone, so an extra zero would name another socket.
  // With sun_path at offset 2, "/run/x" gives 2 + 6 + 1 = 9 and "@abc" gives 2 + 4 = 6.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socket_.size() + (abstract ? 0 : 1));

  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    LOG_WARNING("no socket to tell the service manager the player is up: {}", std::strerror(errno));
    return;
  }
  constexpr std::string_view kReady = "READY=1";
  const ssize_t sent =
      ::sendto(fd, kReady.data(), kReady.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address), length);
  if (sent < 0) {
    LOG_WARNING("the service manager was not told the player is up ({}): {}", socket_, std::strerror(errno));
  } else {
    LOG_INFO("told the service manager the player is up");
  }
  ::close(fd);
}

}  // namespace oblanto
