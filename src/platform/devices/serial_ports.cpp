/*
 * Lists the serial ports Qt finds by their full system location, asking again at each call.
 */
#include "platform/devices/serial_ports.h"

#include <QSerialPortInfo>

namespace oblanto {

std::vector<std::string> availableSerialPortPaths() {
  std::vector<std::string> paths;
  for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) paths.push_back(port.systemLocation().toStdString());
  return paths;
}

}  // namespace oblanto
