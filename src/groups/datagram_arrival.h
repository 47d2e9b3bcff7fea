#pragma once

#include <QtGlobal>

#include <optional>

namespace oblanto {

// When a datagram reached this host, as the kernel stamped it: a slave whose main thread is busy
// reads a datagram later than it came, and a video position in it is older by that wait.
// Linux's receive stamp of a socket's last datagram read (SIOCGSTAMPNS).

// Asks the kernel to stamp the datagrams that reach the socket from now on.
void stampDatagramArrivals(qintptr socketDescriptor);

// Seconds since the datagram last read from the socket reached the host; none without a stamp.
std::optional<double> lastDatagramAge(qintptr socketDescriptor);

}  // namespace oblanto
