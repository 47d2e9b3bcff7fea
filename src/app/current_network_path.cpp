/*
 * Holds the latest path and interface type behind one mutex and hands out copies. The two are set
 * by separate calls, so a reader can meet a new path with the previous type.
 */
#include "app/current_network_path.h"

#include <mutex>

namespace oblanto {
namespace {
std::mutex mutex;
std::optional<NetworkPath> path;
std::optional<NetworkPath::InterfaceType> interfaceType;
}  // namespace

std::optional<NetworkPath> currentPath() {
  std::lock_guard lock(mutex);
  return path;
}

std::optional<NetworkPath::InterfaceType> currentInterfaceType() {
  std::lock_guard lock(mutex);
  return interfaceType;
}

void setCurrentPath(const NetworkPath& value) {
  std::lock_guard lock(mutex);
  path = value;
}

void setCurrentInterfaceType(std::optional<NetworkPath::InterfaceType> value) {
  std::lock_guard lock(mutex);
  interfaceType = value;
}

}  // namespace oblanto
