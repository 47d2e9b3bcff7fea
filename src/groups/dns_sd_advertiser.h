#pragma once

// One advertised DNS-SD service: a name, a type, a port and its TXT record. It is registered
// whenever the daemon is there; a name the network already uses is replaced by the daemon's
// alternative ("name #2"), which is kept.

#include <QObject>
#include <QTimer>

#include <map>
#include <string>

#include "groups/model/retry_backoff.h"

struct AvahiEntryGroup;

namespace oblanto {

class DnsSdClient;

class DnsSdAdvertiser final : public QObject {
  Q_OBJECT

 public:
  struct Service {
    std::string name;
    std::string type;  // "_oblanto._tcp"
    quint16 port = 0;
    std::map<std::string, std::string> txt;
  };

  explicit DnsSdAdvertiser(DnsSdClient& client, QObject* parent = nullptr);
  ~DnsSdAdvertiser() override;

  void advertise(Service service);
  void withdraw();
  bool advertising() const { return wanted_; }
  // The name the service is registered under now (after a collision, the alternative).
  const std::string& registeredName() const { return registeredName_; }

 signals:
  void established(const QString& name);

 private:
  void registerNow();
  void drop();
  void retryLater(const char* why);
  static void onGroupState(AvahiEntryGroup* group, int state, void* self);

  DnsSdClient& client_;
  AvahiEntryGroup* group_ = nullptr;
  Service service_;
  std::string registeredName_;
  bool wanted_ = false;
  bool warned_ = false;
  RetryBackoff backoff_;
  QTimer retry_;
};

}  // namespace oblanto
