// Prints the monitoring section of this machine, one JSON line for every line read from standard
// input, so that a test script can refresh it at moments of its choosing. With
// --network-manager it asks NetworkManager on the system bus.
#include <QCoreApplication>

#include <iostream>
#include <memory>
#include <string>

#include "monitoring/hb_monitoring_handler_linux.h"
#include "monitoring/model/hb_cloud_monitoring_helper.h"
#include "platform/network/network_manager_info.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  oblanto::MonitoringSources sources;
  std::unique_ptr<oblanto::NetworkManagerInfo> networkManager;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--network-manager") {
      networkManager = std::make_unique<oblanto::NetworkManagerInfo>();
      sources.networkServices = networkManager.get();
    }
  oblanto::HBCloudMonitoringHelper sessions(oblanto::SystemClock::shared());
  oblanto::PayloadStore store;
  oblanto::HBMonitoringHandlerLinux handler(oblanto::SystemClock::shared(), sessions, sources, store);
  std::string line;
  while (std::getline(std::cin, line)) std::cout << handler.getPayload().dump() << std::endl;
  return 0;
}
