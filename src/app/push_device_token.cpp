/*
 * Keeps one process-wide string behind a mutex; the getter returns a copy, so callers hold no
 * reference into it.
 */
#include "app/push_device_token.h"

#include <mutex>

namespace oblanto {
namespace {
std::mutex tokenMutex;
std::string token;
}  // namespace

std::string pushDeviceToken() {
  std::lock_guard lock(tokenMutex);
  return token;
}

void setPushDeviceToken(std::string value) {
  std::lock_guard lock(tokenMutex);
  token = std::move(value);
}

}  // namespace oblanto
