#include "platform/push_notifications_dbus.h"

#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>

#include "base/logging/log.h"

namespace oblanto {

SessionBusPushNotifications::SessionBusPushNotifications(QDBusConnection bus) : bus_(std::move(bus)) {}

SessionBusPushNotifications::~SessionBusPushNotifications() {
  if (!registered_) return;
  bus_.unregisterObject(QLatin1String(kObjectPath));
  bus_.unregisterService(QLatin1String(kServiceName));
}

void SessionBusPushNotifications::registerForRemoteNotifications(RemoteNotificationReceiver& receiver) {
  receiver_ = &receiver;
  if (registered_) return;
  if (!bus_.isConnected()) {
    LOG_INFO("remote notifications: no session bus, not registered");
    return;
  }
  if (!bus_.registerObject(QLatin1String(kObjectPath), this, QDBusConnection::ExportScriptableSlots)) {
    receiver.didFailToRegisterForRemoteNotifications("the session bus refused the object " + std::string(kObjectPath));
    return;
  }
  // A second player of the same user on the same bus would take the notifications meant for
  // this one: the name is not queued for, nor taken over.
  if (!bus_.registerService(QLatin1String(kServiceName))) {
    bus_.unregisterObject(QLatin1String(kObjectPath));
    receiver.didFailToRegisterForRemoteNotifications("the session bus name " + std::string(kServiceName) +
                                                     " is taken: " + bus_.lastError().message().toStdString());
    return;
  }
  registered_ = true;
  LOG_INFO("remote notifications: received on the session bus as {}", kServiceName);
}

void SessionBusPushNotifications::Receive(const QString& userInfo) {
  // The session bus is the user's, but its policy may let others connect: the bus says whose
  // program sent this, and only the player's own user may give it tasks.
  const QString sender = message().service();
  const QDBusReply<uint> uid = connection().interface()->serviceUid(sender);
  if (!uid.isValid() || uid.value() != ::geteuid()) {
    LOG_WARNING("remote notifications: refused a notification from {} ({}), not of the player's user",
                sender.toStdString(), uid.isValid() ? "uid " + std::to_string(uid.value()) : "uid unknown");
    sendErrorReply(QDBusError::AccessDenied, QStringLiteral("only the player's own user may send notifications"));
    return;
  }
  if (receiver_) receiver_->didReceiveRemoteNotification(userInfo.toStdString());
}

}  // namespace oblanto
