#include "app/push_device_token.h"

#include <mutex>

namespace oblanto {
namespace {
std::mutex mutex;
std::string token;
}  // namespace

std::string pushDeviceToken() {
  std::lock_guard lock(mutex);
  return token;
}

void setPushDeviceToken(std::string value) {
  std::lock_guard lock(mutex);
  token = std::move(value);
}

}  // namespace oblanto
