#pragma once

// What the monitoring reads of the running player. The playback states, the info bar, the
// screens, the capture devices and the location service belong to the main thread: the player
// answers in one hop there, so one refresh sees one consistent moment.

#include <optional>
#include <string>
#include <vector>

#include "monitoring/model/device_lists.h"

namespace oblanto {

struct PlayingState {
  std::string program;
  std::string channel;
  std::string slide;
  std::string slideId;
  std::string playingMode;    // the PLAYER_STATE wire text, "" for none
  std::string schedulerMode;  // "active", "active_other_content", "inactive"
  std::string syncMode;       // "none", "slave_ok", ...
};

struct GeoPosition {
  double latitude = 0;
  double longitude = 0;
};

struct PlayerReading {
  PlayingState playing;
  bool infobarVisible = false;
  double screensWidth = 0;  // the union of all screen frames, from (0, 0) on
  double screensHeight = 0;
  std::vector<CaptureDevice> microphones;
  std::vector<CaptureDevice> cameras;
  std::optional<GeoPosition> location;  // asked only when wanted
};

class MonitoringPlayerView {
 public:
  virtual ~MonitoringPlayerView() = default;
  // None when the player is going away.
  virtual std::optional<PlayerReading> read(bool withLocation) = 0;
  // The push device token, "" until there is one.
  virtual std::string deviceToken() = 0;
};

}  // namespace oblanto
