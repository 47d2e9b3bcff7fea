#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>

#include "platform/push_notifications.h"

namespace oblanto {

// The player's own push source, since this system has no push service: a method on the user's
// session bus that takes a notification's user info as a JSON text,
//   gdbus call --session --dest org.oblanto.Player --object-path /org/oblanto/RemoteNotifications
//     --method org.oblanto.RemoteNotifications.Receive '{"tasks": [...]}'
// Only a program of the player's own user may deliver one; any other caller gets AccessDenied.
// Without a session bus nothing is registered. There is no device token.
class SessionBusPushNotifications final : public QObject, public PushNotifications, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.oblanto.RemoteNotifications")
 public:
  static constexpr const char* kServiceName = "org.oblanto.Player";
  static constexpr const char* kObjectPath = "/org/oblanto/RemoteNotifications";

  explicit SessionBusPushNotifications(QDBusConnection bus);
  ~SessionBusPushNotifications() override;

  void registerForRemoteNotifications(RemoteNotificationReceiver& receiver) override;

 public slots:
  // The bus method, named in the bus's own convention.
  // NOLINTNEXTLINE(readability-identifier-naming)
  Q_SCRIPTABLE void Receive(const QString& userInfo);

 private:
  QDBusConnection bus_;
  RemoteNotificationReceiver* receiver_ = nullptr;
  bool registered_ = false;
};

}  // namespace oblanto
