#pragma once

#include <QDBusConnection>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/machine/power_backend.h"

namespace oblanto {

// logind over D-Bus for restart, shutdown, sleep and booked shutdowns, with systemctl under
// password-less sudo as the fallback. The wake alarm is rtcwake and wake on magic packets
// ethtool on the interface of the default route, both under password-less sudo (the rules the
// schedule update installs).
class LinuxPowerBackend final : public PowerBackend {
 public:
  explicit LinuxPowerBackend(QDBusConnection bus, std::filesystem::path routeTable = "/proc/net/route");
  void act(Action action) override;
  void actByCommand(Action action) override;
  void setWakeAlarm(TimePoint at) override;
  void clearWakeAlarm() override;
  void scheduleShutdown(Later what, TimePoint at) override;
  void cancelScheduledShutdown() override;
  void setWakeOnMagicPacket(bool on) override;

  // The interface of the IPv4 default route in a /proc/net/route table, or empty.
  static std::string defaultRouteInterface(const std::filesystem::path& routeTable);
  // The "Wake-on:" modes in ethtool's report of an interface ("g", "d", "pumbg"), or none.
  static std::optional<std::string> wakeOnModes(const std::string& ethtoolOutput);

 private:
  QDBusConnection bus_;
  std::filesystem::path routeTable_;
};

}  // namespace oblanto
