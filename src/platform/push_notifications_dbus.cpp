#include "platform/push_notifications_dbus.h"

#include <dbus/dbus.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <map>
#include <optional>
#include <string>
#include <vector>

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

// The number of bytes of the text in UTF-8, without making it.
std::size_t utf8Size(QStringView text) {
  std::size_t size = 0;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    size += u < 0x80 ? 1 : u < 0x800 || QChar::isSurrogate(u) ? 2 : 3;  // a pair: 4
  }
  return size;
}

// The object on the bus. Lives on the source's thread, where every call of it runs.
//
// The name is held by two connections of the source: the bus gives it to the first and queues the
// second right behind, so that when the first closes the bus hands the name to the second at once,
// before any other program asking for it. Only a connection with the other right behind it reads
// no message larger than a notification (one closes it at its header, and the other takes over);
// any other reads every message the bus may carry, so that none closes it, until a new second
// connection is queued behind it.
class SessionBusPushNotifications::Endpoint final : public QDBusVirtualObject {
 public:
  Endpoint(QString address, Options options, std::shared_ptr<Shared> shared, SerialExecutor& reader)
      : address_(std::move(address)), options_(options), shared_(std::move(shared)), reader_(reader) {
    check_.setParent(this);
    check_.setInterval(options_.connectionCheck);
    QObject::connect(&check_, &QTimer::timeout, this, [this] { checkConnections(); });
  }

  void start() {
    if (started_) return;
    started_ = true;
    std::optional<Link> first = connect();
    if (!first) {
      LOG_INFO("remote notifications: no session bus, not registered");
      return;
    }
    if (const std::optional<std::string> error = registerOn(*first, false)) {
      close(*first);
      report(*error);
      return;
    }
    links_.push_back(std::move(*first));
    holding_ = true;
    LOG_INFO("remote notifications: received on the session bus as {}", kServiceName);
    checkConnections();
    check_.start();
  }

  void shutdown() {
    check_.stop();
    // The second connection first: the name is not handed to it on the way out.
    while (!links_.empty()) {
      links_.back().bus.unregisterObject(QLatin1String(kObjectPath));
      close(links_.back());
      links_.pop_back();
    }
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
    const QString received = arguments.front().toString();
    if (const std::size_t size = utf8Size(received); size > options_.maxBytes) {
      LOG_WARNING("remote notifications: refused a notification of {} bytes from {}, more than {}", size,
                  sender.toStdString(), options_.maxBytes);
      connection.send(message.createErrorReply(
          QDBusError::LimitsExceeded, QStringLiteral("a notification has at most %1 bytes").arg(options_.maxBytes)));
      return true;
    }
    // The session bus is the user's, but its policy may let others connect: the bus says whose
    // program sent this, and only the player's own user may give it tasks. Its answer is waited
    // for on this thread's loop, which meanwhile takes other calls. Until it comes, a notification
    // counts against its sender only, not against those of the player's user waiting to be read.
    std::size_t& asking = asking_[sender];
    if (asking >= options_.maxWaiting) {
      LOG_WARNING("remote notifications: refused a notification from {}, {} of its notifications wait for its user",
                  sender.toStdString(), asking);
      connection.send(message.createErrorReply(QDBusError::LimitsExceeded,
                                               QStringLiteral("too many notifications are waiting to be read")));
      return true;
    }
    ++asking;
    auto text = std::make_shared<std::string>(received.toStdString());
    QDBusMessage ask =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixUser"));
    ask << sender;
    auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(ask), this);
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, message, connection, text, sender] {
          watcher->deleteLater();
          if (auto it = asking_.find(sender); it != asking_.end() && --it->second == 0) asking_.erase(it);
          const QDBusPendingReply<uint> uid = *watcher;
          if (uid.isError() || uid.value() != ::geteuid()) {
            LOG_WARNING("remote notifications: refused a notification from {} ({}), not of the player's user",
                        sender.toStdString(), uid.isError() ? "uid unknown" : "uid " + std::to_string(uid.value()));
            connection.send(message.createErrorReply(
                QDBusError::AccessDenied, QStringLiteral("only the player's own user may send notifications")));
            return;
          }
          if (shared_->waiting.load() >= options_.maxWaiting) {
            LOG_WARNING("remote notifications: refused a notification from {}, {} are still waiting to be read",
                        sender.toStdString(), options_.maxWaiting);
            connection.send(message.createErrorReply(QDBusError::LimitsExceeded,
                                                     QStringLiteral("too many notifications are waiting to be read")));
            return;
          }
          ++shared_->waiting;
          connection.send(message.createReply());
          hand(text);
        });
    return true;
  }

 private:
  struct Link {
    QString name;  // of the connection in this process
    QDBusConnection bus;
    QString unique;  // on the bus
    bool bounded = false;
  };

  std::optional<Link> connect() {
    const QString name = nextConnectionName();
    QDBusConnection bus = address_.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)
                                             : QDBusConnection::connectToBus(address_, name);
    if (!bus.isConnected()) {
      QDBusConnection::disconnectFromBus(name);
      return std::nullopt;
    }
    Link link{name, bus, bus.baseService()};
    // Until another connection of the source is queued behind it, every message the bus may carry
    // is read. And the library never stops reading while messages wait to be freed: it would
    // start again from the thread that frees one, and Qt's socket notifier cannot be switched on
    // from another thread, so that the connection would never read again.
    bound(link, false);
    dbus_connection_set_max_received_size(raw(link), LONG_MAX);
    return link;
  }

  static DBusConnection* raw(const Link& link) { return static_cast<DBusConnection*>(link.bus.internalPointer()); }

  // Bounded: no message much larger than a notification is read, one closes the connection.
  void bound(Link& link, bool bounded) {
    link.bounded = bounded;
    dbus_connection_set_max_message_size(
        raw(link), bounded ? static_cast<long>(options_.maxBytes + kHeaderRoom) : DBUS_MAXIMUM_MESSAGE_LENGTH);
  }

  static void close(Link& link) {
    link.bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(link.name);
  }

  // Why the registration failed, none when it did not. The first connection takes the name or
  // fails; a later one queues for it.
  std::optional<std::string> registerOn(Link& link, bool queue) {
    if (!link.bus.registerVirtualObject(QLatin1String(kObjectPath), this))
      return "the session bus refused the object " + std::string(kObjectPath);
    if (!queue) {
      // A second player of the same user on the same bus would take the notifications meant for
      // this one: the name is not queued for, nor taken over.
      if (!link.bus.registerService(QLatin1String(kServiceName))) {
        const std::string why = link.bus.lastError().message().toStdString();
        link.bus.unregisterObject(QLatin1String(kObjectPath));
        return "the session bus name " + std::string(kServiceName) + " is taken: " + why;
      }
      return std::nullopt;
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        link.bus.interface()->registerService(QLatin1String(kServiceName), QDBusConnectionInterface::QueueService,
                                              QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
      link.bus.unregisterObject(QLatin1String(kObjectPath));
      return "the session bus did not queue for " + std::string(kServiceName) + ": " +
             reply.error().message().toStdString();
    }
    return std::nullopt;
  }

  // Closed connections are made again and queued for the name, and the one holding the name is
  // bounded only while another of the source's is right behind it in the bus's queue.
  void checkConnections() {
    if (asked_) return;  // the queue's answer is still to come
    for (auto it = links_.begin(); it != links_.end();) {
      if (it->bus.isConnected()) {
        ++it;
        continue;
      }
      if (it->bounded)
        LOG_WARNING("remote notifications: the session bus connection closed (a message of more than {} bytes "
                    "closes it); the other connection holds the name, connecting again",
                    options_.maxBytes + kHeaderRoom);
      else LOG_WARNING("remote notifications: the session bus connection closed; connecting again");
      close(*it);
      it = links_.erase(it);
    }
    if (links_.size() < 2) {
      if (std::optional<Link> link = connect()) {
        if (const std::optional<std::string> error = registerOn(*link, true)) {
          LOG_WARNING("remote notifications: not registered again: {}", *error);
          close(*link);
        } else {
          links_.push_back(std::move(*link));
        }
      }
    }
    if (links_.empty()) return;
    QDBusMessage list =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListQueuedOwners"));
    list << QLatin1String(kServiceName);
    asked_ = true;
    auto* watcher = new QDBusPendingCallWatcher(links_.front().bus.asyncCall(list), this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
      watcher->deleteLater();
      asked_ = false;
      const QDBusPendingReply<QStringList> queue = *watcher;
      if (queue.isError()) return;  // the connection asked closed: the next check sees it
      follow(queue.value());
    });
  }

  // The bus's queue for the name, its holder first.
  void follow(const QStringList& queue) {
    const auto find = [this](const QString& unique) {
      return std::find_if(links_.begin(), links_.end(), [&](const Link& l) { return l.unique == unique; });
    };
    const auto holder = queue.isEmpty() ? links_.end() : find(queue.front());
    const bool held = holder != links_.end();
    const bool covered = held && queue.size() > 1 && find(queue.at(1)) != links_.end();
    for (auto it = links_.begin(); it != links_.end(); ++it) {
      const bool bounded = it == holder && covered;
      if (it->bounded == bounded) continue;
      bound(*it, bounded);
      if (bounded)
        LOG_DEBUG("remote notifications: a second connection waits behind the holder of {}, which reads no message "
                  "larger than {} bytes",
                  kServiceName, options_.maxBytes + kHeaderRoom);
    }
    if (held && !covered && links_.size() > 1 && !uncovered_)
      LOG_INFO("remote notifications: another program waits for {} before the second connection: the holder reads "
               "every message the bus may carry",
               kServiceName);
    uncovered_ = held && !covered && links_.size() > 1;
    if (held != holding_) {
      holding_ = held;
      if (held) LOG_INFO("remote notifications: received on the session bus as {} again", kServiceName);
      else
        LOG_WARNING("remote notifications: another program holds the session bus name {}; waiting for it",
                    kServiceName);
    }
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
  std::vector<Link> links_;                // the one first made first
  std::map<QString, std::size_t> asking_;  // per sender: notifications whose sender's user is asked for
  bool started_ = false;
  bool asked_ = false;
  bool holding_ = false;
  bool uncovered_ = false;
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
