#pragma once

#include <QObject>

#include "platform/network_path_monitor.h"

namespace oblanto {

// The path from QNetworkInformation (NetworkManager, else the netlink backend): a route beyond the
// link (online or site) is a satisfied path, none an unsatisfied one, an unknown state neither; the
// transport medium gives the interface type.
class QtNetworkPathMonitor final : public QObject, public NetworkPathMonitor {
  Q_OBJECT
 public:
  explicit QtNetworkPathMonitor(QObject* parent = nullptr);
  void start(std::function<void(const NetworkPath&)> update) override;

 private:
  void deliver();

  std::function<void(const NetworkPath&)> update_;
  std::optional<NetworkPath> last_;
};

}  // namespace oblanto
