#pragma once

#include <string>

namespace oblanto {

// A player group of an order file with its daily loop window ("HH:mm" times of the player's zone)
// and its loop length. Equal when the ids are.
struct PlayerGroup {
  double loopDuration = 0;  // minutes
  std::string dayTo;
  std::string dayFrom;
  std::string id;
  std::string name;

  bool operator==(const PlayerGroup& other) const { return id == other.id; }
};

}  // namespace oblanto
