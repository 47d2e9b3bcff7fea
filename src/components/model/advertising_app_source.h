#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/model/clock.h"
#include "base/model/time_zone.h"
#include "playback/model/component_playlist_element.h"

namespace oblanto {

// An advertising app as a dynamic component sees it: whether it is ready, and today's elements
// of its playlist. The app lives in the ad scheduling, above the components; the player hands its
// apps to the components through ComponentServices.
class AdvertisingAppSource {
 public:
  virtual ~AdvertisingAppSource() = default;

  virtual bool isReady() const = 0;
  // Today's main and fallback elements; none while the app has no playlist. Any thread.
  virtual std::optional<std::pair<std::vector<ComponentPlaylistElementPtr>, std::vector<ComponentPlaylistElementPtr>>>
  remotePlaylistElements(TimePoint now, const TimeZone& zone) const = 0;
  // `changed` runs after every change of the status, on the thread that made it; the number
  // ends it again.
  virtual int subscribe(std::function<void()> changed) = 0;
  virtual void unsubscribe(int number) = 0;
};

// Finds an installed app by its name; none when no app of that name is installed.
using AdvertisingAppFinder = std::function<std::shared_ptr<AdvertisingAppSource>(const std::string& name)>;

}  // namespace oblanto
