#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ads/advertising_app.h"

namespace oblanto {

// The installed advertising apps, by name: one for each member of the setting "advertising"
// other than "viooh" (the VIOOH client's). Main thread.
class AdvertisingApps {
 public:
  explicit AdvertisingApps(AdvertisingAppEnvironment env);
  ~AdvertisingApps();  // the apps' work ends
  AdvertisingApps(const AdvertisingApps&) = delete;
  AdvertisingApps& operator=(const AdvertisingApps&) = delete;

  // From the application metadata: a new app for a new name, new settings (and a playlist
  // request) for an installed one, and the apps whose names are gone are removed. Without an
  // "advertising" map the apps stay as they are.
  void load(const nlohmann::json& appMetaData);

  std::shared_ptr<AdvertisingApp> find(const std::string& name) const;
  // Where the player's signature of the web proxy's requests is set: none clears it (the key is
  // going). Any thread: a signature under way ends first. Shared, so that its setter may outlive
  // the apps or they it.
  class Signer {
   public:
    void set(std::function<std::optional<std::string>(std::string_view)> sign) {
      std::lock_guard lock(mutex_);
      sign_ = std::move(sign);
    }
    std::optional<std::string> sign(std::string_view data) {
      std::lock_guard lock(mutex_);
      if (!sign_) return std::nullopt;
      return sign_(data);
    }

   private:
    std::mutex mutex_;
    std::function<std::optional<std::string>(std::string_view)> sign_;
  };
  std::shared_ptr<Signer> signer() const { return signer_; }
  bool empty() const { return apps_.empty(); }
  std::vector<std::string> names() const;

 private:
  std::shared_ptr<Signer> signer_ = std::make_shared<Signer>();
  AdvertisingAppEnvironment env_;
  std::map<std::string, std::shared_ptr<AdvertisingApp>> apps_;
};

}  // namespace oblanto
