#pragma once

#include <QDBusConnection>

#include <filesystem>

#include "platform/machine/system_settings.h"

namespace oblanto {

// timedated, hostnamed and systemd over D-Bus (non-interactive calls). Where polkit refuses, the
// same change goes through timedatectl, hostnamectl or systemctl under sudo. The time server is
// a timesyncd drop-in that only root may write, put in place with install.
class LinuxSystemSettings final : public SystemSettings {
 public:
  explicit LinuxSystemSettings(QDBusConnection bus,
                               std::filesystem::path ntpDropIn = "/etc/systemd/timesyncd.conf.d/oblanto.conf");
  void setTimezone(const std::string& zone, const std::string& password) override;
  void setComputerName(const std::string& name, const std::string& password) override;
  void setNtpServer(const std::string& server, const std::string& password) override;
  void enableNetworkTime(const std::string& password) override;

  // The drop-in's text for a server.
  static std::string ntpDropInText(const std::string& server);

 private:
  QDBusConnection bus_;
  std::filesystem::path ntpDropIn_;
};

}  // namespace oblanto
