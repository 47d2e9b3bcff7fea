#pragma once

#include <string>

namespace oblanto {

// What a push source tells the player: the outcome of the registration, on the main thread, and
// each notification that arrives.
class RemoteNotificationReceiver {
 public:
  virtual ~RemoteNotificationReceiver() = default;
  virtual void didRegisterForRemoteNotifications(const std::string& deviceToken) = 0;
  virtual void didFailToRegisterForRemoteNotifications(const std::string& error) = 0;
  // `userInfo`: the notification's user info as a JSON text, as it arrived (not checked). Called
  // on a thread of the source's own, one notification after another, never on the main thread:
  // a text may be megabytes long.
  virtual void didReceiveRemoteNotification(std::string userInfo) = 0;
};

// Registration for remote push notifications; `receiver` outlives the layer.
class PushNotifications {
 public:
  virtual ~PushNotifications() = default;
  virtual void registerForRemoteNotifications(RemoteNotificationReceiver& receiver) = 0;
};

}  // namespace oblanto
