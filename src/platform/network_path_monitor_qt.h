#pragma once

#include <QNetworkInformation>
#include <QObject>

#include <chrono>

#include "platform/network_path_monitor.h"

namespace oblanto {

// The path from QNetworkInformation (NetworkManager, else the netlink backend): a route beyond the
// link (online or site) is a satisfied path, none an unsatisfied one, an unknown state neither; the
// transport medium gives the interface type. The backend loads once the first window has been
// exposed, or `latestLoad` after start() without one; the first path follows.
class QtNetworkPathMonitor final : public QObject, public NetworkPathMonitor {
  Q_OBJECT
 public:
  explicit QtNetworkPathMonitor(std::chrono::milliseconds latestLoad = std::chrono::seconds(3),
                                QObject* parent = nullptr);
  void start(std::function<void(const NetworkPath&)> update) override;

  // The path of a reading of the backend. A working path over a medium Qt does not name (a
  // tunnel, a bridge, Bluetooth) is of another interface type, still a working one.
  static NetworkPath pathOf(QNetworkInformation::Reachability reachability,
                            QNetworkInformation::TransportMedium medium);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void loadBackend();
  void deliver();

  std::function<void(const NetworkPath&)> update_;
  std::optional<NetworkPath> last_;
  std::chrono::milliseconds latestLoad_;
  bool backendLoaded_ = false;
};

}  // namespace oblanto
