#pragma once

// Discovery between players: an actor advertises itself as "_oblanto._tcp" in "local." with a TXT
// record (serial, name, type, host, ip) and reads its peers' messages on the advertised port; a
// controller browses for the same type and keeps what it finds in the hub's screen list. Which
// half runs follows the role ("flingoType"). Main thread; calls from other threads hop there.

#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "groups/flingo_peer_listener.h"
#include "groups/model/retry_backoff.h"

namespace oblanto {

class DnsSdAdvertiser;
class DnsSdBrowser;
class DnsSdClient;
class FlingoHub;

class BonjourService final : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kServiceType = "_oblanto._tcp";

  struct Options {
    std::string serial;
    // Read at every advertisement: the computer name, the host name, the address (IPv4 first,
    // "0.0.0.0" without one) and the peer secret.
    std::function<std::string()> computerName;
    std::function<std::string()> hostName;
    std::function<std::string()> ipAddress;
    std::function<std::string()> peerSecret;
    std::function<bool(const QHostAddress&)> isPeer;
  };

  BonjourService(Options options, FlingoHub& hub, FlingoPeerListener::Handler messages, QObject* parent = nullptr);
  ~BonjourService() override;

  // The start-up decision: the halves the role and the registration run.
  void start();
  // The listener and its advertisement, for an actor only; again with a fresh TXT record. A
  // listener that cannot start is tried again until it does, the role changes or it is stopped.
  void configureAndStartBonjourServer();
  void stopBonjourServer();
  // Browsing, for a controller only.
  void configureAndStartBonjourClient();
  void stopBonjourClient();
  // The role changed: the halves it runs start, the others stop.
  void applyRole(const std::string& role);

  // The TXT record this player advertises now.
  std::map<std::string, std::string> txtRecord() const;
  FlingoPeerListener& listener() { return *listener_; }
  bool advertising() const;
  bool browsing() const;

 private:
  void onMain(std::function<void()> work);

  Options options_;
  FlingoHub& hub_;
  std::unique_ptr<DnsSdClient> client_;
  std::unique_ptr<DnsSdAdvertiser> advertiser_;
  std::unique_ptr<DnsSdBrowser> browser_;
  std::unique_ptr<FlingoPeerListener> listener_;
  // A listener that could not start is started again later: 1 s, doubling up to 30 s.
  RetryBackoff listenerBackoff_;
  QTimer listenerRetry_;
};

}  // namespace oblanto
