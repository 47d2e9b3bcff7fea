#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include <functional>

#include "platform/sleep_wake_monitor.h"

namespace oblanto {

// Sleep and wake from systemd-logind ("PrepareForSleep" on the system bus). While awake it holds a
// delay inhibitor, so the machine waits for the player's sleep handling before it sleeps; the
// lock is handed back once the handling queued on the main thread has run.
class LogindSleepMonitor final : public QObject, public SleepWakeMonitor {
  Q_OBJECT
 public:
  explicit LogindSleepMonitor(QDBusConnection bus = QDBusConnection::systemBus(), QObject* parent = nullptr);

  void start(std::function<void()> willSleep, std::function<void()> didWake) override;
  bool holdsInhibitor() const { return inhibitor_.isValid(); }

 private slots:
  void prepareForSleep(bool sleeping);

 private:
  void takeInhibitor();

  QDBusConnection bus_;
  QDBusUnixFileDescriptor inhibitor_;
  std::function<void()> willSleep_;
  std::function<void()> didWake_;
};

}  // namespace oblanto
