#pragma once

#include <string>

namespace oblanto {

// What a push source tells the player: the outcome of the registration and each notification
// that arrives. Called on the main thread.
class RemoteNotificationReceiver {
 public:
  virtual ~RemoteNotificationReceiver() = default;
  virtual void didRegisterForRemoteNotifications(const std::string& deviceToken) = 0;
  virtual void didFailToRegisterForRemoteNotifications(const std::string& error) = 0;
  // `userInfo`: the notification's user info as a JSON text, as it arrived (not checked).
  virtual void didReceiveRemoteNotification(const std::string& userInfo) = 0;
};

// Registration for remote push notifications; `receiver` outlives the layer.
class PushNotifications {
 public:
  virtual ~PushNotifications() = default;
  virtual void registerForRemoteNotifications(RemoteNotificationReceiver& receiver) = 0;
};

}  // namespace oblanto
