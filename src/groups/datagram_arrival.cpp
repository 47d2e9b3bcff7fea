#include "groups/datagram_arrival.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <time.h>

namespace oblanto {
namespace {

// An age beyond this is no wait of a datagram but a clock set meanwhile.
constexpr double kLongestAge = 10.0;

}  // namespace

void stampDatagramArrivals(qintptr socketDescriptor) {
  // The first ask switches the stamps on; it has none to give yet.
  timespec stamp{};
  if (socketDescriptor >= 0) (void)ioctl(static_cast<int>(socketDescriptor), SIOCGSTAMPNS, &stamp);
}

std::optional<double> lastDatagramAge(qintptr socketDescriptor) {
  if (socketDescriptor < 0) return std::nullopt;
  timespec stamp{};
  if (ioctl(static_cast<int>(socketDescriptor), SIOCGSTAMPNS, &stamp) != 0 || stamp.tv_sec <= 0) return std::nullopt;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const double age =
      static_cast<double>(now.tv_sec - stamp.tv_sec) + static_cast<double>(now.tv_nsec - stamp.tv_nsec) / 1e9;
  if (age < 0 || age > kLongestAge) return std::nullopt;
  return age;
}

}  // namespace oblanto
