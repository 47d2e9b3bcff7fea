#pragma once

// What NetworkManager knows of the interfaces, asked over D-Bus at every read: each device's IPv4
// method (from its active connection's settings) and the Wi-Fi devices with the access point they
// use. None when NetworkManager does not run or does not answer.

#include <QDBusConnection>

#include <optional>

#include "platform/network/network_services.h"

namespace oblanto {

class NetworkManagerInfo final : public NetworkServices {
 public:
  NetworkManagerInfo();  // the system bus
  explicit NetworkManagerInfo(QDBusConnection bus);

  std::optional<NetworkServiceInfo> read() override;

 private:
  QDBusConnection bus_;
  bool failureLogged_ = false;
};

}  // namespace oblanto
