#pragma once

#include <functional>
#include <optional>

namespace oblanto {

// The machine's network path as the player sees it.
struct NetworkPath {
  enum class Status { satisfied, unsatisfied, requiresConnection };
  enum class InterfaceType { wifi, cellular, wiredEthernet, other };
  Status status = Status::unsatisfied;
  std::optional<InterfaceType> interfaceType;  // the medium of a satisfied path, when known

  friend bool operator==(const NetworkPath&, const NetworkPath&) = default;
};

// Delivers the path on the main thread: once at start, then once per change.
class NetworkPathMonitor {
 public:
  virtual ~NetworkPathMonitor() = default;
  virtual void start(std::function<void(const NetworkPath&)> update) = 0;
};

}  // namespace oblanto
