#pragma once

namespace oblanto {

// Registration for remote push notifications.
class PushNotifications {
 public:
  virtual ~PushNotifications() = default;
  virtual void registerForRemoteNotifications() = 0;
};

// There is no push service here: registration only logs, and no device token ever arrives.
class NullPushNotifications final : public PushNotifications {
 public:
  void registerForRemoteNotifications() override;
};

}  // namespace oblanto
