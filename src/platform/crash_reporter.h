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
  // Once logging is set up (which comes after the configuration): what the service was told,
  // where the service itself does not report it.
  virtual void logConfiguration() const {}
};

// No reporting service on this platform: keeps the values and logs what it would do (once the
// logging is set up, which comes after this step).
class NullCrashReporter final : public CrashReporter {
 public:
  void setAnalyticsCollectionEnabled(bool enabled) override { analytics = enabled; }
  void setUserId(const std::string& id) override { userId = id; }
  void setCustomValue(const std::string& key, const std::string& value) override {
    if (key == "serial") serial = value;
  }
  void setCrashCollectionEnabled(bool enabled) override { crashes = enabled; }
  // Writes the kept configuration to the log.
  void logConfiguration() const override;

  bool analytics = false;
  bool crashes = false;
  std::string userId;
  std::string serial;
};

}  // namespace oblanto
