#include "platform/push_notifications_dbus.h"

#include <dbus/dbus.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVirtualObject>
#include <QThread>
#include <QTimer>

#include <climits>
#include <optional>
#include <string>

#include "base/logging/log.h"

namespace oblanto {
namespace {

// Room for a message's header beside the text: path, names, signature and the sender.
constexpr std::size_t kHeaderRoom = 4096;

QString nextConnectionName() {
  static std::atomic<unsigned> count{0};
  return QStringLiteral("oblanto-push-%1").arg(++count);
}

}  // namespace

// The object on the bus. Lives on the source's thread, where every call of it runs.
class SessionBusPushNotifications::Endpoint final : public QDBusVirtualObject {
 public:
  Endpoint(QString address, Options options, std::shared_ptr<Shared> shared, SerialExecutor& reader)
      : address_(std::move(address)), options_(options), shared_(std::move(shared)), reader_(reader) {
    check_.setParent(this);
    check_.setInterval(options_.connectionCheck);
    QObject::connect(&check_, &QTimer::timeout, this, [this] { checkConnection(); });
  }

  void start() {
    if (started_) return;
    started_ = true;
    if (!connect()) {
      LOG_INFO("remote notifications: no session bus, not registered");
      return;
    }
    if (const std::optional<std::string> error = registerOnBus()) {
      closeConnection();
      report(*error);
      return;
    }
    LOG_INFO("remote notifications: received on the session bus as {}", kServiceName);
    check_.start();
  }

  void shutdown() {
    check_.stop();
    if (!bus_) return;
    bus_->unregisterObject(QLatin1String(kObjectPath));
    bus_->unregisterService(QLatin1String(kServiceName));
    closeConnection();
  }

  QString introspect(const QString&) const override {
    return QStringLiteral("<interface name=\"%1\"><method name=\"Receive\">"
                          "<arg name=\"userInfo\" type=\"s\" direction=\"in\"/></method></interface>")
        .arg(QLatin1String(kInterface));
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.type() != QDBusMessage::MethodCallMessage || message.member() != QLatin1String("Receive") ||
        (!message.interface().isEmpty() && message.interface() != QLatin1String(kInterface)))
      return false;  // introspection and the bus's own interfaces are the library's
    const QString sender = message.service();
    const QVariantList arguments = message.arguments();
    if (message.signature() != QLatin1String("s") || arguments.size() != 1) {
      connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("Receive takes one string")));
      return true;
    }
    auto text = std::make_shared<std::string>(arguments.front().toString().toStdString());
    if (text->size() > options_.maxBytes) {
      LOG_WARNING("remote notifications: refused a notification of {} bytes from {}, more than {}", text->size(),
                  sender.toStdString(), options_.maxBytes);
      connection.send(message.createErrorReply(
          QDBusError::LimitsExceeded, QStringLiteral("a notification has at most %1 bytes").arg(options_.maxBytes)));
      return true;
    }
    if (shared_->waiting.load() >= options_.maxWaiting) {
      LOG_WARNING("remote notifications: refused a notification from {}, {} are still waiting to be read",
                  sender.toStdString(), options_.maxWaiting);
      connection.send(message.createErrorReply(QDBusError::LimitsExceeded,
                                               QStringLiteral("too many notifications are waiting to be read")));
      return true;
    }
    ++shared_->waiting;
    // The session bus is the user's, but its policy may let others connect: the bus says whose
    // program sent this, and only the player's own user may give it tasks. Its answer is waited
    // for on this thread's loop, which meanwhile takes other calls.
    QDBusMessage ask =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixUser"));
    ask << sender;
    auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(ask), this);
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, message, connection, text, sender] {
          watcher->deleteLater();
          const QDBusPendingReply<uint> uid = *watcher;
          if (uid.isError() || uid.value() != ::geteuid()) {
            --shared_->waiting;
            LOG_WARNING("remote notifications: refused a notification from {} ({}), not of the player's user",
                        sender.toStdString(), uid.isError() ? "uid unknown" : "uid " + std::to_string(uid.value()));
            connection.send(message.createErrorReply(
                QDBusError::AccessDenied, QStringLiteral("only the player's own user may send notifications")));
            return;
          }
          connection.send(message.createReply());
          hand(text);
        });
    return true;
  }

 private:
  bool connect() {
    name_ = nextConnectionName();
    QDBusConnection bus = address_.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, name_)
                                             : QDBusConnection::connectToBus(address_, name_);
    if (!bus.isConnected()) {
      QDBusConnection::disconnectFromBus(name_);
      return false;
    }
    // The library reads no message larger than a notification may be: a larger one closes the
    // connection at its header. And it never stops reading while messages wait to be freed: it
    // would start again from the thread that frees one, and Qt's socket notifier cannot be
    // switched on from another thread, so that the connection would never read again.
    auto* raw = static_cast<DBusConnection*>(bus.internalPointer());
    dbus_connection_set_max_message_size(raw, static_cast<long>(options_.maxBytes + kHeaderRoom));
    dbus_connection_set_max_received_size(raw, LONG_MAX);
    bus_ = bus;
    return true;
  }

  void closeConnection() {
    bus_.reset();
    QDBusConnection::disconnectFromBus(name_);
  }

  // Why the registration failed, none when it did not.
  std::optional<std::string> registerOnBus() {
    if (!bus_->registerVirtualObject(QLatin1String(kObjectPath), this))
      return "the session bus refused the object " + std::string(kObjectPath);
    // A second player of the same user on the same bus would take the notifications meant for
    // this one: the name is not queued for, nor taken over.
    if (!bus_->registerService(QLatin1String(kServiceName))) {
      const std::string why = bus_->lastError().message().toStdString();
      bus_->unregisterObject(QLatin1String(kObjectPath));
      return "the session bus name " + std::string(kServiceName) + " is taken: " + why;
    }
    return std::nullopt;
  }

  // A connection closed by the bus (a message beyond the bound) is made again, and the name taken
  // again; until that succeeds, it is tried again at every check.
  void checkConnection() {
    if (bus_ && bus_->isConnected()) return;
    if (bus_) {
      LOG_WARNING("remote notifications: the session bus connection closed (a message of more than {} bytes "
                  "closes it); connecting again",
                  options_.maxBytes + kHeaderRoom);
      closeConnection();
    }
    if (!connect()) return;
    if (const std::optional<std::string> error = registerOnBus()) {
      LOG_WARNING("remote notifications: not registered again: {}", *error);
      closeConnection();
      return;
    }
    LOG_INFO("remote notifications: received on the session bus as {} again", kServiceName);
  }

  void hand(const std::shared_ptr<std::string>& text) {
    reader_.post([shared = shared_, text] {
      RemoteNotificationReceiver* receiver = shared->receiver.load();
      if (!shared->stopped.load() && receiver != nullptr) receiver->didReceiveRemoteNotification(std::move(*text));
      --shared->waiting;
    });
  }

  void report(const std::string& error) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [shared = shared_, error] {
          RemoteNotificationReceiver* receiver = shared->receiver.load();
          if (!shared->stopped.load() && receiver != nullptr) receiver->didFailToRegisterForRemoteNotifications(error);
        },
        Qt::QueuedConnection);
  }

  QString address_;
  Options options_;
  std::shared_ptr<Shared> shared_;
  SerialExecutor& reader_;
  QTimer check_;
  QString name_;
  std::optional<QDBusConnection> bus_;
  bool started_ = false;
};

SessionBusPushNotifications::SessionBusPushNotifications(QString address, Options options)
    : shared_(std::make_shared<Shared>()), thread_(std::make_unique<QThread>()) {
  thread_->setObjectName(QStringLiteral("push notices"));
  endpoint_ = std::make_unique<Endpoint>(std::move(address), options, shared_, reader_);
  endpoint_->moveToThread(thread_.get());
  thread_->start();
}

SessionBusPushNotifications::~SessionBusPushNotifications() { stop(); }

void SessionBusPushNotifications::registerForRemoteNotifications(RemoteNotificationReceiver& receiver) {
  shared_->receiver = &receiver;
  if (shared_->stopped) return;
  QMetaObject::invokeMethod(
      endpoint_.get(), [endpoint = endpoint_.get()] { endpoint->start(); }, Qt::QueuedConnection);
}

void SessionBusPushNotifications::stop() {
  if (shared_->stopped.exchange(true)) return;
  QMetaObject::invokeMethod(
      endpoint_.get(), [endpoint = endpoint_.get()] { endpoint->shutdown(); }, Qt::BlockingQueuedConnection);
  thread_->quit();
  thread_->wait();
  endpoint_.reset();
  reader_.stop();
}

}  // namespace oblanto
