#pragma once

// Which senders count as peer players: this machine (loopback) or an address inside the subnet
// of one of its own interfaces. Any thread; the interfaces are read again at most every 5 s.

#include <QHostAddress>
#include <QString>

#include <vector>

#include "base/ip_subnet.h"

namespace oblanto {

bool isPeerAddress(const QHostAddress& address);
bool isPeerAddress(const QString& address);

// The subnets of this machine's interfaces that are up, as last read.
std::vector<IpSubnet> machineSubnets();

}  // namespace oblanto
