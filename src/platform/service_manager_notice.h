#pragma once

#include <string>

namespace oblanto {

// Tells the service manager that started the player (systemd's "Type=notify" unit) once the player
// is up, over the datagram socket it names in NOTIFY_SOCKET: until then a start is not finished,
// and a player that ends before it is a failed start. The socket is taken from the environment
// before any thread runs and removed from it, so that no program the player starts speaks for it.
class ServiceManagerNotice {
 public:
  // Takes NOTIFY_SOCKET out of the environment; call it before any thread starts.
  static ServiceManagerNotice takeFromEnvironment();

  // Sends "READY=1" the first time; does nothing without a socket. Failures are logged.
  void ready();

  const std::string& socket() const { return socket_; }

 private:
  std::string socket_;  // a path, or an abstract name written with a leading "@"
  bool sent_ = false;
};

}  // namespace oblanto
