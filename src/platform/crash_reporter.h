#pragma once

#include <string>

namespace oblanto {

// Crash reporting and analytics of an outside service, configured once at start-up.
class CrashReporter {
 public:
  virtual ~CrashReporter() = default;
  virtual void setAnalyticsCollectionEnabled(bool enabled) = 0;
  virtual void setUserId(const std::string& userId) = 0;
  virtual void setCustomValue(const std::string& key, const std::string& value) = 0;
  virtual void setCrashCollectionEnabled(bool enabled) = 0;
  // Once logging is set up (which comes after the configuration): says what the service was
  // told, where the service itself does not, and hands over what it collected before this start.
  virtual void startReporting() {}
};

}  // namespace oblanto
