#include "platform/network_path_monitor_qt.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

#include <utility>

#include "base/logging/log.h"

namespace oblanto {

QtNetworkPathMonitor::QtNetworkPathMonitor(std::chrono::milliseconds latestLoad, QObject* parent)
    : QObject(parent), latestLoad_(latestLoad) {}

void QtNetworkPathMonitor::start(std::function<void(const NetworkPath&)> update) {
  update_ = std::move(update);
  // Loading the backend (a plugin, and its first reading of the system's network state) takes
  // the main thread 5 to 15 ms, which the first frame need not wait for: it loads once the event
  // loop is back from the first window's exposure, when that frame is being drawn.
  LOG_INFO("network path monitor starting; its backend loads once the first window is shown");
  QCoreApplication::instance()->installEventFilter(this);
  // A program that shows no window still watches the path.
  QTimer::singleShot(latestLoad_, this, &QtNetworkPathMonitor::loadBackend);
}

bool QtNetworkPathMonitor::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Expose) {
    if (auto* window = qobject_cast<QWindow*>(watched); window != nullptr && window->isExposed()) {
      QCoreApplication::instance()->removeEventFilter(this);
      QMetaObject::invokeMethod(this, &QtNetworkPathMonitor::loadBackend, Qt::QueuedConnection);
    }
  }
  return QObject::eventFilter(watched, event);
}

void QtNetworkPathMonitor::loadBackend() {
  if (std::exchange(backendLoaded_, true)) return;
  QCoreApplication::instance()->removeEventFilter(this);
  if (!QNetworkInformation::loadDefaultBackend() &&
      !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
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

NetworkPath QtNetworkPathMonitor::pathOf(QNetworkInformation::Reachability reachability,
                                         QNetworkInformation::TransportMedium medium) {
  NetworkPath path;
  if (reachability == QNetworkInformation::Reachability::Unknown) {
    path.status = NetworkPath::Status::requiresConnection;
  } else if (reachability == QNetworkInformation::Reachability::Online ||
             reachability == QNetworkInformation::Reachability::Site) {
    path.status = NetworkPath::Status::satisfied;
    switch (medium) {
      case QNetworkInformation::TransportMedium::WiFi: path.interfaceType = NetworkPath::InterfaceType::wifi; break;
      case QNetworkInformation::TransportMedium::Cellular:
        path.interfaceType = NetworkPath::InterfaceType::cellular;
        break;
      case QNetworkInformation::TransportMedium::Ethernet:
        path.interfaceType = NetworkPath::InterfaceType::wiredEthernet;
        break;
      case QNetworkInformation::TransportMedium::Bluetooth:
      case QNetworkInformation::TransportMedium::Unknown: path.interfaceType = NetworkPath::InterfaceType::other; break;
    }
  }
  return path;
}

void QtNetworkPathMonitor::deliver() {
  QNetworkInformation* info = QNetworkInformation::instance();
  if (!info || !update_) return;
  const NetworkPath path = pathOf(info->reachability(), info->transportMedium());
  // The two signals of one change arrive apart; the path is delivered once.
  if (last_ && *last_ == path) return;
  last_ = path;
  update_(path);
}

}  // namespace oblanto
