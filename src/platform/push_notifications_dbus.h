#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>

#include "base/serial_executor.h"
#include "platform/push_notifications.h"

class QThread;

namespace oblanto {

// The player's own push source, since this system has no push service: a method on the user's
// session bus that takes a notification's user info as a JSON text,
//   gdbus call --session --dest org.oblanto.Player --object-path /org/oblanto/RemoteNotifications
//     --method org.oblanto.RemoteNotifications.Receive '{"tasks": [...]}'
// Only a program of the player's own user may deliver one; any other caller gets AccessDenied.
// Without a session bus nothing is registered. There is no device token.
//
// Nothing of it runs on the main thread: the source has two connections to the bus of its own,
// served on a thread of its own, which asks the bus for the sender's user without waiting for the
// answer, and the receiver reads each accepted text on a third thread, one after another. The
// second connection is queued for the name right behind the first, so that the name never goes
// to another program while a connection is made again. A text larger than `maxBytes` is refused;
// while the second connection is right behind it, the holder reads no message much larger (one
// that is closes it, and the second takes over). While `maxWaiting` notifications of the player's
// user wait to be read, another of it is refused at once; a sender has at most `maxWaiting`
// waiting for the bus to say whose they are.
class SessionBusPushNotifications final : public PushNotifications {
 public:
  static constexpr const char* kServiceName = "org.oblanto.Player";
  static constexpr const char* kObjectPath = "/org/oblanto/RemoteNotifications";
  static constexpr const char* kInterface = "org.oblanto.RemoteNotifications";

  struct Options {
    std::size_t maxBytes = 16u * 1024 * 1024;
    std::size_t maxWaiting = 4;
    // How often the source looks whether its connection still stands.
    std::chrono::milliseconds connectionCheck{500};
  };

  // `address`: the bus's address; empty for the user's session bus.
  explicit SessionBusPushNotifications(QString address, Options options);
  explicit SessionBusPushNotifications(QString address = {}) : SessionBusPushNotifications(std::move(address), {}) {}
  ~SessionBusPushNotifications() override;

  // Connects and registers on the source's thread; a failure reaches the receiver on the main
  // thread.
  void registerForRemoteNotifications(RemoteNotificationReceiver& receiver) override;
  // Takes no more notifications and waits for the one being read; those still waiting are
  // dropped. The receiver is not called after it returns. Main thread.
  void stop();

 private:
  class Endpoint;
  struct Shared {
    std::atomic<RemoteNotificationReceiver*> receiver{nullptr};
    std::atomic<bool> stopped{false};
    std::atomic<std::size_t> waiting{0};  // accepted, not yet read
  };

  std::shared_ptr<Shared> shared_;
  std::unique_ptr<QThread> thread_;
  std::unique_ptr<Endpoint> endpoint_;  // lives on thread_
  SerialExecutor reader_{"push notices"};
};

}  // namespace oblanto
