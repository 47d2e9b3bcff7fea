/*
 * Follows logind's sleep signal and keeps a delay lock between sleeps. start() stores the
 * handlers, subscribes and then takes the lock; from there prepareForSleep() drives everything,
 * giving the lock up after the sleep handler and taking one again on wake. The lock is an open
 * file descriptor in inhibitor_, so replacing that value with an empty one releases it.
 */
#include "platform/sleep_wake_monitor_logind.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QTimer>

#include "base/logging/log.h"

namespace oblanto {
namespace {
constexpr const char* kService = "org.freedesktop.login1";
constexpr const char* kPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
}  // namespace

LogindSleepMonitor::LogindSleepMonitor(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {}

void LogindSleepMonitor::start(std::function<void()> willSleep, std::function<void()> didWake) {
  willSleep_ = std::move(willSleep);
  didWake_ = std::move(didWake);
  if (!bus_.isConnected()) {
    LOG_WARNING("sleep and wake: no system bus, the player does not see sleep and wake");
    return;
  }
  if (!bus_.connect(kService, kPath, kManager, "PrepareForSleep", this, SLOT(prepareForSleep(bool)))) {
    LOG_WARNING("sleep and wake: could not watch logind: {}", bus_.lastError().message().toStdString());
    return;
  }
  // Taken only after the subscription has succeeded: without the signal nothing would release the
  // lock before a sleep.
  takeInhibitor();
  LOG_INFO("sleep and wake observers installed (logind)");
}

void LogindSleepMonitor::takeInhibitor() {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kManager, "Inhibit");
  call << QStringLiteral("sleep") << QStringLiteral("oblanto") << QStringLiteral("stop playback before sleep")
       << QStringLiteral("delay");
  // Blocks the calling thread for at most 5000 ms. Without a lock the signals still arrive, but
  // the machine does not wait for the handler.
  const QDBusReply<QDBusUnixFileDescriptor> reply = bus_.call(call, QDBus::Block, 5000);
  if (reply.isValid()) {
    inhibitor_ = reply.value();
  } else {
    LOG_DEBUG("sleep and wake: no delay inhibitor: {}", reply.error().message().toStdString());
  }
}

void LogindSleepMonitor::prepareForSleep(bool sleeping) {
  if (sleeping) {
    if (willSleep_) willSleep_();
    // Queued after the work the handler queued, so the machine sleeps once playback has stopped.
    QTimer::singleShot(0, this, [this] { inhibitor_ = QDBusUnixFileDescriptor(); });
  } else {
    // Comes before the wake handler, so the next sleep is already delayed while that handler
    // works.
    if (!inhibitor_.isValid()) takeInhibitor();
    if (didWake_) didWake_();
  }
}

}  // namespace oblanto
