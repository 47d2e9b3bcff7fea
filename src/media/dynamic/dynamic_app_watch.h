#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "components/model/advertising_app_source.h"

namespace oblanto {

// The advertising app a dynamic component plays: found by the name its content gives, its status
// watched while the component plays. The app tells of its status on its own thread; the news
// reaches the component on the main thread, and none after the watch has ended or gone.
class DynamicAppWatch {
 public:
  // `ready` runs on the main thread after a change of status that leaves the watched app ready.
  explicit DynamicAppWatch(std::function<void(AdvertisingAppSource&)> ready);
  ~DynamicAppWatch();
  DynamicAppWatch(const DynamicAppWatch&) = delete;
  DynamicAppWatch& operator=(const DynamicAppWatch&) = delete;

  // The installed app that `mediaApp` names ("advertising.X" or "X"); none, logged, when there is
  // none. A text of another type or of three pieces or more is logged too. A new app replaces the
  // one watched before.
  std::shared_ptr<AdvertisingAppSource> connect(const std::string& mediaApp, const AdvertisingAppFinder& find);
  // Starts the watch of the app found, anew; nothing without one.
  void watch();
  void unwatch();
  // Ends the watch and lets the app go.
  void disconnect();

 private:
  std::function<void(AdvertisingAppSource&)> ready_;
  std::weak_ptr<AdvertisingAppSource> app_;
  std::optional<int> subscription_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace oblanto
