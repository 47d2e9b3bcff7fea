/*
 * Registration here only writes a log line; no receiver hears of success or failure.
 */
#include "platform/push_notifications.h"

#include "base/logging/log.h"

namespace oblanto {

void NullPushNotifications::registerForRemoteNotifications() {
  LOG_INFO("remote notifications: no push service on this platform, not registered");
}

}  // namespace oblanto
