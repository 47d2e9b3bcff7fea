#pragma once

// The connection to the system's DNS-SD daemon. Without a daemon, or when it fails, one warning,
// then new tries after 1 s, doubled up to 30 s; a daemon that comes back is used again.

#include <QObject>
#include <QTimer>

#include <memory>
#include <string>

#include "groups/model/retry_backoff.h"

struct AvahiClient;

namespace oblanto {

class DnsSdPoll;

class DnsSdClient final : public QObject {
  Q_OBJECT

 public:
  explicit DnsSdClient(QObject* parent = nullptr);
  ~DnsSdClient() override;

  // Connects now (again after stop()); idempotent.
  void start();
  void stop();
  // The running client, else null.
  AvahiClient* client() const { return running_ ? client_ : nullptr; }

 signals:
  // The daemon answers: advertise and browse (again) now.
  void ready();
  // The client went away: everything made with it is gone.
  void lost();

 private:
  void connectNow();
  void failed(const std::string& why);
  static void onState(AvahiClient* client, int state, void* self);

  std::unique_ptr<DnsSdPoll> poll_;
  AvahiClient* client_ = nullptr;
  bool running_ = false;
  bool wanted_ = false;
  bool warned_ = false;
  RetryBackoff backoff_;
  QTimer retry_;
};

}  // namespace oblanto
