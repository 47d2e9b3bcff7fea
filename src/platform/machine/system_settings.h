#pragma once

#include <string>

namespace oblanto {

// The machine's time zone, name and network time. Values are checked by the caller; a failure
// throws an exception whose what() is the text the task reports. `password` is the task's
// administrator password, used only where the system service refuses the call.
class SystemSettings {
 public:
  virtual ~SystemSettings() = default;
  virtual void setTimezone(const std::string& zone, const std::string& password) = 0;
  virtual void setComputerName(const std::string& name, const std::string& password) = 0;
  // The time server the machine synchronises with, in force at once.
  virtual void setNtpServer(const std::string& server, const std::string& password) = 0;
  virtual void enableNetworkTime(const std::string& password) = 0;
};

}  // namespace oblanto
