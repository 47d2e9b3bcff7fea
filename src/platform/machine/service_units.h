#pragma once

#include <QDBusConnection>

#include <string>
#include <vector>

namespace oblanto {

// Starts and stops system units over systemd's D-Bus API. Where the bus refuses (no polkit rule
// for the player's user) systemctl runs under the password-less sudo rule of that unit. A
// failure throws an exception whose what() is the text to log or report.
class ServiceUnits {
 public:
  explicit ServiceUnits(QDBusConnection bus) : bus_(std::move(bus)) {}
  void start(const std::string& unit);
  void stop(const std::string& unit);
  // Whether the password-less sudo rules let the player's user run the command (sudo -n -l).
  static bool sudoAllows(const std::string& command, const std::vector<std::string>& arguments);

 private:
  void call(const char* method, const char* verb, const std::string& unit);
  QDBusConnection bus_;
};

}  // namespace oblanto
