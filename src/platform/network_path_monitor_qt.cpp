#include "platform/network_path_monitor_qt.h"

#include <QNetworkInformation>
#include <QTimer>

#include "base/logging/log.h"

namespace oblanto {

QtNetworkPathMonitor::QtNetworkPathMonitor(QObject* parent) : QObject(parent) {}

void QtNetworkPathMonitor::start(std::function<void(const NetworkPath&)> update) {
  update_ = std::move(update);
  if (!QNetworkInformation::loadDefaultBackend() && !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
    LOG_WARNING("network path: no network information backend, the path is not watched");
    return;
  }
  QNetworkInformation* info = QNetworkInformation::instance();
  LOG_INFO("network path monitor started ({})", info->backendName().toStdString());
  connect(info, &QNetworkInformation::reachabilityChanged, this, &QtNetworkPathMonitor::deliver);
  connect(info, &QNetworkInformation::transportMediumChanged, this, &QtNetworkPathMonitor::deliver);
  // The first path comes from the event loop, as later ones do.
  QTimer::singleShot(0, this, &QtNetworkPathMonitor::deliver);
}

void QtNetworkPathMonitor::deliver() {
  QNetworkInformation* info = QNetworkInformation::instance();
  if (!info || !update_) return;
  NetworkPath path;
  const QNetworkInformation::Reachability reachability = info->reachability();
  if (reachability == QNetworkInformation::Reachability::Unknown) {
    path.status = NetworkPath::Status::requiresConnection;
  } else if (reachability == QNetworkInformation::Reachability::Online ||
             reachability == QNetworkInformation::Reachability::Site) {
    path.status = NetworkPath::Status::satisfied;
    switch (info->transportMedium()) {
      case QNetworkInformation::TransportMedium::WiFi: path.interfaceType = NetworkPath::InterfaceType::wifi; break;
      case QNetworkInformation::TransportMedium::Cellular:
        path.interfaceType = NetworkPath::InterfaceType::cellular;
        break;
      case QNetworkInformation::TransportMedium::Ethernet:
        path.interfaceType = NetworkPath::InterfaceType::wiredEthernet;
        break;
      default: break;
    }
  }
  // The two signals of one change arrive apart; the path is delivered once.
  if (last_ && *last_ == path) return;
  last_ = path;
  update_(path);
}

}  // namespace oblanto
